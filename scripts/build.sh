#!/usr/bin/env bash
# Configures and builds both trees: win32 (the module, the stand-in host, the
# libraries and the Wine tests) and native (the platform-free code under sanitizers,
# its fuzz targets and benchmarks), under BUILD_ROOT (default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
# BUILD_ROOT lets several people build one checkout side by side.
build=${BUILD_ROOT:-$root/build}

cmake -S "$root" -B "$build/win32" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" >/dev/null
cmake --build "$build/win32" -j "$jobs"

cmake -S "$root" -B "$build/native" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null
cmake --build "$build/native" -j "$jobs"
