# The installed tree is relocatable: nothing in it names the prefix it was
# installed to. The programs find the library through a run path relative to
# their own folder, the pkg-config file computes its prefix from its own
# place and the CMake package from the place of its config file. Debian's
# multiarch library folder (lib/x86_64-linux-gnu) is one level deeper than
# plain lib, so the relative paths are worked out from the install folders.

include(GNUInstallDirs)

set(CQCUT_RELOCATABLE ON)
foreach(dir IN ITEMS BINDIR LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    message(STATUS "CMAKE_INSTALL_${dir} is absolute (${CMAKE_INSTALL_${dir}}): the install is not relocatable")
    set(CQCUT_RELOCATABLE OFF)
  endif()
endforeach()

if(CQCUT_RELOCATABLE)
  # Any root will do: only the folders below it matter.
  file(RELATIVE_PATH CQCUT_LIBDIR_FROM_BINDIR /root/${CMAKE_INSTALL_BINDIR} /root/${CMAKE_INSTALL_LIBDIR})
  file(RELATIVE_PATH CQCUT_PREFIX_FROM_PCDIR /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
  string(REGEX REPLACE "/$" "" CQCUT_PREFIX_FROM_PCDIR "${CQCUT_PREFIX_FROM_PCDIR}")
  set(CQCUT_PROGRAM_RPATH "$ORIGIN/${CQCUT_LIBDIR_FROM_BINDIR}")
  set(CQCUT_PC_PREFIX "\${pcfiledir}/${CQCUT_PREFIX_FROM_PCDIR}")
  set(CQCUT_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(CQCUT_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(CQCUT_LIBDIR_FROM_BINDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(CQCUT_PROGRAM_RPATH "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(CQCUT_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(CQCUT_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(CQCUT_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
endif()

# An installed program finds libcqcut_aa.so.5 in the library folder of the
# same install, wherever the tree has been copied; in the build tree it keeps
# the build folder's run path.
function(cqcut_program_rpath target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${CQCUT_PROGRAM_RPATH}")
endfunction()
