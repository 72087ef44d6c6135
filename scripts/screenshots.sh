#!/usr/bin/env bash
# Renders every screen of the demo station under a virtual display (Xvfb) into
# docs/screenshots/: the station is started in process on the staged demo
# installation and walked through its screens by their skin controls, with the
# image editor and each tab of the dealer's configuration dialog. Pictures at
# 1920x1080 carry the screen's name only; those at 1024x768 end in "-1024x768".
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${PELVARO_BUILD_DIR:-build}"
bash scripts/build.sh >/dev/null
OUT="$PWD/docs/screenshots"
mkdir -p "$OUT"
rm -f "$OUT"/*.png
for screen in 1920x1080 1024x768; do
  PELVARO_SCREENSHOTS="$OUT" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 ${screen}x24" \
    "$BUILD_DIR/tests/app/kiosk/test_kiosk" --gtest_also_run_disabled_tests --gtest_filter='Screenshots.*'
done
# 256 colours keep the pictures small; the flat skin loses next to nothing.
for f in "$OUT"/*.png; do
  /usr/bin/convert "$f" -colors 256 "PNG8:$f"
done
ls -s1 "$OUT"
