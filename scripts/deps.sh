#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Only what is missing is installed, so a machine that has everything is left
# alone and the call costs a few milliseconds.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-multimedia-dev libgl-dev
  # Qt Charts; its development package needs the OpenGL one without saying so.
  qt6-charts-dev libqt6opengl6-dev
  libfmt-dev libgtest-dev libgmock-dev libbenchmark-dev libseccomp-dev nlohmann-json3-dev
  fontconfig fonts-dejavu-core
)
if [ "${1:-}" = "--tests" ]; then
  packages+=(clang libclang-rt-14-dev liberfa-dev)
  # gpsd's client pieces, to test the gpsd server with: its Python client
  # library and cgps/gpsmon. Neither holds the daemon nor starts anything;
  # python3-gps recommends the daemon, which --no-install-recommends keeps
  # out (it would start and take the serial ports).
  packages+=(python3-gps gpsd-tools)
fi
if [ "${1:-}" = "--run" ]; then
  packages+=(qt6-qpa-plugins libqt6charts6)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
