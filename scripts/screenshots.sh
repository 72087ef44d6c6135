#!/usr/bin/env bash
# Renders every screen of the demo station at 1920x1080 under a virtual display
# (Xvfb) into docs/screenshots/: the station is started in process on the staged
# demo installation and walked through its screens by their skin controls.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${PELVARO_BUILD_DIR:-build}"
bash scripts/build.sh >/dev/null
OUT="$PWD/docs/screenshots"
mkdir -p "$OUT"
rm -f "$OUT"/*.png
PELVARO_SCREENSHOTS="$OUT" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1920x1080x24" \
  "$BUILD_DIR/tests/app/kiosk/test_kiosk" --gtest_also_run_disabled_tests --gtest_filter='Screenshots.*'
# 256 colours keep the pictures small; the flat skin loses next to nothing.
for f in "$OUT"/*.png; do
  /usr/bin/convert "$f" -colors 256 "PNG8:$f"
done
ls -s1 "$OUT"
