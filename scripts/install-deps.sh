#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing ZOKA
# needs. Does nothing when all of them are there already.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins libgl-dev
  pulseaudio pulseaudio-utils libpulse-dev
  xvfb xauth x11-apps xdotool imagemagick fonts-dejavu-core shared-mime-info
  clang libclang-rt-14-dev
  time
  g++-mingw-w64-x86-64-posix wine wine64
  dpkg-dev fakeroot file lintian desktop-file-utils appstream bash-completion gzip
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -qq \
  --no-install-recommends "${missing[@]}"
