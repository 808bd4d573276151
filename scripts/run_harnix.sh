#!/usr/bin/env bash
# Builds the desktop test program harnix when needed and starts it. On a
# machine without a display it runs under xvfb-run on a virtual screen.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup_deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DCQCUT_BUILD_TESTS=OFF >/dev/null
cmake --build build-release --target harnix -j "$(nproc)"
program=./build-release/desktop_tester/harnix
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting harnix under xvfb-run" >&2
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$program" "$@"
fi
exec "$program" "$@"
