#!/usr/bin/env bash
# Builds the Debian packages libcqcut5, libcqcut-dev, cqcut, cqcut-testers and python3-cqcut
# into BUILD_DIR/packages (default build-deb/packages): a Release build for
# /usr, compiled with Debian's hardening flags, packaged by CPack.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-deb}
bash scripts/setup_deps.sh

# dpkg-buildflags gives Debian's hardening flags; its -g and -O2 are left
# out, since the packages' binaries are stripped and the Release build type
# sets the optimisation. CMake reads no CPPFLAGS, so they go with the
# compiler flags.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export DEB_CFLAGS_MAINT_STRIP="-g -O2" DEB_CXXFLAGS_MAINT_STRIP="-g -O2"
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cflags="$(dpkg-buildflags --get CFLAGS) $cppflags"
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DCQCUT_WERROR=ON \
  -DCQCUT_BUILD_TESTS=OFF -DCQCUT_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags"
cmake --build "$build" -j "${CQCUT_JOBS:-$(nproc)}"
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB)
ls "$build"/packages/*.deb
