#!/usr/bin/env bash
# Cross-builds the tool and its tests for 64-bit Windows with MinGW-w64 and
# runs the whole test suite under Wine. Has scripts/install-deps.sh install
# the compilers, Wine and the GoogleTest sources when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_WINDOWS:-build-windows}
jobs=${JOBS:-2}

bash scripts/install-deps.sh windows
. scripts/wine.sh
wine_start "$build/wineprefix"
trap '"$wineserver" --kill || true' EXIT

cmake -S . -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DD88_WERROR=ON -DD88_BUILD_TESTS=ON
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
