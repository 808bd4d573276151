#!/usr/bin/env bash
# Builds the compact test program tollam and the library it loads, when
# needed, and starts it. Without a display it runs on a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup_deps.sh
[ -f build-release/CMakeCache.txt ] ||
  cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DCQCUT_BUILD_TESTS=OFF
cmake --build build-release -j "$(nproc)" --target tollam
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./build-release/compact_tester/tollam
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" ./build-release/compact_tester/tollam
