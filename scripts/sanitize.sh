#!/usr/bin/env bash
# Builds the tree with AddressSanitizer and UndefinedBehaviorSanitizer in a build
# folder of its own and runs the tests there. Not part of CI: the sanitized
# build and run take several times CI's budget.
#
#   scripts/sanitize.sh                      every test program, every test
#   scripts/sanitize.sh -R 'Kalender|Image'  the tests ctest selects (any ctest options)
#
# PELVARO_SANITIZE_DIR     build folder (default build-sanitize)
# PELVARO_SANITIZE_TARGETS targets to build instead of all of them, e.g.
#                          "test_pluginkalender test_plugincommon" (staged data included)
# PELVARO_SANITIZE_JOBS    parallel compile and test jobs (default: the number of cores)
#
# Every object is compiled with both sanitizers (the targets under tests/*/asan,
# which put AddressSanitizer on a few sources of an otherwise plain build, are
# built as well). Undefined behaviour ends the test like a memory error does.
# Leaks are not reported: the libraries below (fontconfig, ImageMagick, Qt's
# plug-ins) keep memory to the end of the process by design.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${PELVARO_SANITIZE_DIR:-build-sanitize}"
JOBS="${PELVARO_SANITIZE_JOBS:-$(nproc)}"
SAN="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DCMAKE_C_FLAGS="$SAN" -DCMAKE_CXX_FLAGS="$SAN" \
    -DCMAKE_EXE_LINKER_FLAGS="$SAN" -DCMAKE_SHARED_LINKER_FLAGS="$SAN" -DCMAKE_MODULE_LINKER_FLAGS="$SAN" \
    -DPELVARO_BENCHMARKS=OFF >/dev/null
fi
if [ -n "${PELVARO_SANITIZE_TARGETS:-}" ]; then
  # shellcheck disable=SC2086
  cmake --build "$BUILD_DIR" -j "$JOBS" --target ${PELVARO_SANITIZE_TARGETS}
else
  cmake --build "$BUILD_DIR" -j "$JOBS"
fi

cd "$BUILD_DIR"
export QT_QPA_PLATFORM=offscreen
# No strict_string_checks: libcurl and libxkbcommon hand strtol and strndup
# buffers that are not NUL-terminated but bounded, which that check reports.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:check_initialization_order=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# Only tests whose program was built run when a target list was given.
args=()
if [ -n "${PELVARO_SANITIZE_TARGETS:-}" ]; then
  args+=(--exclude-regex "NOT_BUILT")
fi
# A sanitized test runs a few times slower than a plain one.
ctest --output-on-failure -j "$JOBS" --timeout 1800 "${args[@]}" "$@"
