#!/usr/bin/env bash
# Installs what is missing, builds, and starts the station on its bundled demo data.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR="${PELVARO_BUILD_DIR:-build}"
PROGRAM="$BUILD_DIR/stage/bin/pelvaro"
if [ -x "$BUILD_DIR/stage/bin/start-demo.sh" ]; then
  PROGRAM="$BUILD_DIR/stage/bin/start-demo.sh"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  echo "No display found: starting the station under a virtual display (Xvfb)."
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$PROGRAM" "$@"
fi
exec "$PROGRAM" "$@"
