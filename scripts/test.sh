#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR="${PELVARO_BUILD_DIR:-build}"
cd "$BUILD_DIR"
export QT_QPA_PLATFORM=offscreen
# Every entry is one test case, seconds to about a minute on two free cores; 600 s
# each leaves room for a machine doing five times the work it has cores for, and
# ends a case stuck on a helper program it waits for (tests wait on those unbounded).
# Two entries a core: many of them spend their time waiting (a lab's time-out, a
# finger held on a real display, a server starting), and the suite holds on a
# machine with five times the work of its cores.
JOBS="${PELVARO_TEST_JOBS:-$(( $(nproc) * 2 ))}"
ctest --output-on-failure -j "$JOBS" --timeout 600
