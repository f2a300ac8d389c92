#!/usr/bin/env bash
# Installs every Debian package Kiplo's build, application, tests and benchmarks need, then the
# bundle's trained models (scripts/fetch-models.sh).
# Non-interactive and idempotent: returns at once when everything is present.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build ccache pkgconf git
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-svg-dev
  qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-qpa-plugins
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # pixels, faces, models
  libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev
  libopencv-objdetect-dev libopencv-dnn-dev opencv-data
  libjpeg-dev
  # video
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  # metadata, storage, web, json
  libexiv2-dev libsqlite3-dev libsqlitecpp-dev libcurl4-openssl-dev nlohmann-json3-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  # real photographs the image benchmarks read (camera JPEGs of natural scenes, GPL-2+)
  mate-backgrounds
  # fonts registered under the bundle's font names
  fonts-dejavu-core fonts-dejavu-extra fonts-opendin fonts-inter fonts-gnutypewriter
  fonts-league-spartan fonts-dseg fonts-dotgothic16 fonts-nanum fonts-nanum-extra
)

# One query for all packages; names may come back architecture-qualified (libfoo:amd64).
installed=" $({ dpkg-query -W -f='${binary:Package} ${db:Status-Abbrev}\n' "${PACKAGES[@]}" 2>/dev/null || true; } \
  | awk '$2 ~ /^ii/ { sub(/:.*/, "", $1); print $1 }' | tr '\n' ' ') "
missing=()
for p in "${PACKAGES[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exec bash "$(dirname "$0")/fetch-models.sh"
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${#missing[@]} packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "setup: done"
exec bash "$(dirname "$0")/fetch-models.sh"
