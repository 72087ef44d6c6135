#!/usr/bin/env bash
# Configures (once) and builds the whole tree into ${PELVARO_BUILD_DIR:-build}.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${PELVARO_BUILD_DIR:-build}"
# PELVARO_DEBUG_INFO=0 leaves out debug information (CI: about a fifth less
# compile and link time); it applies when the build folder is first configured.
FLAGS=()
if [ "${PELVARO_DEBUG_INFO:-1}" = "0" ]; then
  FLAGS+=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG")
fi
# PELVARO_BENCHMARKS=0 leaves out the benchmarks (tools/bench), which no test runs
# (CI); it applies when the build folder is first configured.
if [ "${PELVARO_BENCHMARKS:-1}" = "0" ]; then
  FLAGS+=(-DPELVARO_BENCHMARKS=OFF)
fi
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${FLAGS[@]}" >/dev/null
fi
cmake --build "$BUILD_DIR" -j "$(nproc)"
