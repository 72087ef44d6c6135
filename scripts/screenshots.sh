#!/usr/bin/env bash
# Renders every screen of the demo station under a virtual display (Xvfb) at the
# four screen sizes the skin serves: 1920x1080 into docs/screenshots/ (the
# README shows three of them), the others into docs/screenshots/<size>/. The
# station is started in process on the staged demo installation and walked
# through its screens by their skin controls, with the image editor, the price
# list, the article picker and each tab of the dealer's configuration dialog.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${PELVARO_BUILD_DIR:-build}"
bash scripts/build.sh >/dev/null
OUT="$PWD/docs/screenshots"
for SIZE in 1920x1080 1366x768 1280x1024 1024x768; do
  DIR="$OUT"
  [ "$SIZE" = 1920x1080 ] || DIR="$OUT/$SIZE"
  mkdir -p "$DIR"
  rm -f "$DIR"/*.png
  PELVARO_SCREENSHOTS="$DIR" PELVARO_SCREENSHOT_SIZE="$SIZE" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 ${SIZE}x24" \
    "$BUILD_DIR/tests/app/kiosk/test_kiosk" --gtest_also_run_disabled_tests --gtest_filter='Screenshots.*:ScreenshotsPlugin.*'
  # 256 colours keep the pictures small; the flat skin loses next to nothing.
  for f in "$DIR"/*.png; do
    /usr/bin/convert "$f" -colors 256 "PNG8:$f"
  done
done
ls -s1 "$OUT" "$OUT"/*/
