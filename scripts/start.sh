#!/usr/bin/env bash
# Installs what running ZOKA needs, builds the deck and zoka-tape (nothing
# else) and starts the deck.
set -euo pipefail
cd "$(dirname "$0")/.."

# The deck is a window: without a display it could only fail, and only
# after the whole build.
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "No display: start ZOKA from a desktop session, or set DISPLAY" >&2
  exit 1
fi

bash scripts/install-deps.sh run
# A new build folder leaves the tests and benchmarks out, whose packages
# are not installed for running; one made before keeps its own settings.
options=()
if [[ ! -f build/CMakeCache.txt ]]; then
  options=(-DZOKA_BUILD_TESTS=OFF -DZOKA_BUILD_BENCH=OFF)
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build build -j"$(nproc)" --target zoka zoka-tape
exec build/deck/zoka
