#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the station needs.
# Idempotent: quiet when everything is already there.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build ccache pkg-config git mold
  # Qt 6
  qt6-base-dev qt6-base-dev-tools libgl-dev libxkbcommon-dev qt6-qpa-plugins
  qt6-image-formats-plugins
  # libraries
  libpugixml-dev libzip-dev libcurl4-openssl-dev libmagick++-6.q16-dev libexiv2-dev
  libtiff-dev libzint-dev libhunspell-dev hunspell-de-de libcups2-dev libudev-dev zlib1g-dev libssl-dev
  libxxhash-dev libpng-dev libmythes-dev mythes-de liburing-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the book benchmark's same-algorithm peer: libvips in the process
  libvips-dev
  python3 python3-pyftpdlib zip unzip imagemagick exiv2 openssl ca-certificates
  xorriso genisoimage poppler-utils zbar-tools xxhash
  libvips-tools libimage-exiftool-perl icc-profiles-free liblcms2-utils tinyproxy
  cups-daemon cups-client groff libjpeg62-turbo-dev time libxml2-utils unrtf hunspell
  # fonts (metric-compatible families) and the virtual display for headless runs
  fonts-liberation2 fonts-dejavu-core fonts-crosextra-carlito xvfb xauth xdotool libxcb1-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q >/dev/null
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
echo "setup: done"
