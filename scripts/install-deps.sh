#!/usr/bin/env bash
# Installs the Debian 12 packages that ZOKA needs, and does nothing when all
# of them are there already:
#
#   install-deps.sh run    what building and running the deck and zoka-tape
#                          need (scripts/start.sh)
#   install-deps.sh        that and everything the tests, the sanitizer,
#                          fuzzing, Windows builds and packages need
#                          (scripts/test.sh)
set -euo pipefail

# The compiler, CMake, Qt (its SVG modules draw the recovery's picture) and
# PulseAudio's headers build the two programs;
# Qt's platform plugins, a font and the shared MIME database run the deck.
run_packages=(
  cmake g++ make pkg-config gzip
  qt6-base-dev qt6-svg-dev qt6-qpa-plugins libgl-dev libpulse-dev
  fonts-dejavu-core shared-mime-info
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  pulseaudio pulseaudio-utils
  xvfb xauth x11-apps xdotool imagemagick
  clang libclang-rt-14-dev
  time
  lame vorbis-tools opus-tools
  g++-mingw-w64-x86-64-posix wine wine64 nsis zip unzip
  dpkg-dev fakeroot file lintian desktop-file-utils appstream bash-completion
)

case ${1:-test} in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: install-deps.sh [run|test]" >&2
    exit 2
    ;;
esac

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
