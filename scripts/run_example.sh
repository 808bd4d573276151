#!/usr/bin/env bash
# Builds everything and solves the built-in example through the shared library.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup_deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DCQCUT_BUILD_TESTS=OFF
cmake --build build-release -j "$(nproc)"
./build-release/examples/solve_example
