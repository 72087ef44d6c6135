#!/usr/bin/env bash
# Installs what is missing, builds, and starts the station on its bundled demo data.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR="${PELVARO_BUILD_DIR:-build}"
# The station runs supervised (started again when it crashes or hangs):
# start-demo.sh does it, and without it supervise.sh alone.
PROGRAM="$BUILD_DIR/stage/bin/pelvaro"
if [ -x "$BUILD_DIR/stage/bin/start-demo.sh" ]; then
  PROGRAM="$BUILD_DIR/stage/bin/start-demo.sh"
elif [ -x "$BUILD_DIR/stage/bin/supervise.sh" ]; then
  set -- "$PROGRAM" "$@"
  PROGRAM="$BUILD_DIR/stage/bin/supervise.sh"
fi
# The demo's scratch folder: a simulated disc recorder with a blank CD-R (a new
# one at every start) and the simulated printers, whose prints (the order
# confirmations, direct prints) land there as PDF files.
DEMO_DIR="${PELVARO_DEMO_DIR:-${TMPDIR:-/tmp}/pelvaro-demo-$(id -u)}"
if [ -z "${PELVARO_SIMULATED_RECORDER:-}" ]; then
  RECORDER="$DEMO_DIR/recorder"
  mkdir -p "$RECORDER"
  rm -f "$RECORDER/medium.bin" "$RECORDER/medium.ini"
  truncate -s $((359847 * 2048)) "$RECORDER/medium.bin"
  printf '[medium]\nprofile=9\ncapacity=359847\nformatted=false\n' > "$RECORDER/medium.ini"
  export PELVARO_SIMULATED_RECORDER="$RECORDER"
  echo "Demo: the disc recorder is simulated in $RECORDER (a blank CD-R; commands.log lists what it was sent)."
fi
if [ -z "${PELVARO_SIMULATED_PRINTERS:-}" ]; then
  export PELVARO_SIMULATED_PRINTERS="$DEMO_DIR/printed"
  mkdir -p "$PELVARO_SIMULATED_PRINTERS"
  echo "Demo: printers are simulated; every print is a PDF file in $PELVARO_SIMULATED_PRINTERS."
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  echo "No display found: starting the station under a virtual display (Xvfb)."
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$PROGRAM" "$@"
fi
exec "$PROGRAM" "$@"
