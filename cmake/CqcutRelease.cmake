# What the packages' changelog and copyright files and the manual pages say
# about the release.
#
# The date they carry: that of
# SOURCE_DATE_EPOCH when it is set (reproducible builds), else that of the
# checked-out commit, else today. The same sources then give the same bytes.
set(CQCUT_RELEASE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(NOT CQCUT_RELEASE_EPOCH MATCHES "^[0-9]+$")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE CQCUT_RELEASE_EPOCH
                    OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE _cqcut_git_status
                    ERROR_QUIET)
    if(NOT _cqcut_git_status EQUAL 0)
      set(CQCUT_RELEASE_EPOCH "")
    endif()
  endif()
endif()
if(NOT CQCUT_RELEASE_EPOCH MATCHES "^[0-9]+$")
  string(TIMESTAMP CQCUT_RELEASE_EPOCH "%s" UTC)
endif()

# string(TIMESTAMP) formats the time SOURCE_DATE_EPOCH names.
set(_cqcut_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} "${CQCUT_RELEASE_EPOCH}")
# Debian changelog: "Wed, 16 Dec 2026 03:54:29 +0000".
string(TIMESTAMP CQCUT_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
# Manual pages: "December 2026", as help2man writes it.
string(TIMESTAMP CQCUT_RELEASE_DATE_MONTH "%B %Y" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${_cqcut_saved_epoch}")
unset(_cqcut_saved_epoch)

# The copyright holder (CQCUT_COPYRIGHT: "2026 the cqcut developers") and
# the licence text of LICENSE, the latter as the paragraph of a
# machine-readable Debian copyright file (CQCUT_LICENSE_TEXT: lines indented
# by one space, empty lines as " .").
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE _cqcut_license_lines)
set(_cqcut_license_body "")
set(_cqcut_in_text OFF)
foreach(line IN LISTS _cqcut_license_lines)
  # The text proper starts after the copyright line.
  if(NOT _cqcut_in_text)
    if(line MATCHES "^Copyright \\(c\\) (.*)$")
      set(CQCUT_COPYRIGHT "${CMAKE_MATCH_1}")
      set(_cqcut_in_text ON)
    endif()
    continue()
  endif()
  if(line STREQUAL "")
    string(APPEND _cqcut_license_body "\n .")
  else()
    string(APPEND _cqcut_license_body "\n ${line}")
  endif()
endforeach()
string(REGEX REPLACE "^\n \\." "" CQCUT_LICENSE_TEXT "${_cqcut_license_body}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
