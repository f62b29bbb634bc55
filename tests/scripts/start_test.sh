#!/usr/bin/env bash
# scripts/start.sh in a copy of its folder, with the package installer, CMake
# and the deck replaced by stand-ins that note how they were called: without
# a display it must stop at once with its one line, before installing or
# building anything; with one it installs for running only, builds the deck
# and zoka-tape alone, and starts the deck.
#   start_test.sh START_SCRIPT
set -euo pipefail

start_script=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED ($case_name): $*" >&2
  failures=$((failures + 1))
}

# A fresh copy of the source folder as start.sh sees it, and stand-ins on
# PATH; everything they are asked is noted in calls.log.
make_tree() {
  tree=$work/$1
  mkdir -p "$tree/scripts" "$tree/bin"
  cp "$start_script" "$tree/scripts/start.sh"
  cat >"$tree/scripts/install-deps.sh" <<'STUB'
echo "install-deps $*" >>"$CALLS"
STUB
  cat >"$tree/bin/cmake" <<'STUB'
#!/usr/bin/env bash
echo "cmake $*" >>"$CALLS"
if [[ $1 == --build ]]; then
  mkdir -p build/deck
  printf '#!/bin/sh\necho "deck $*" >>"$CALLS"\n' >build/deck/zoka
  chmod +x build/deck/zoka
fi
STUB
  chmod +x "$tree/bin/cmake"
  : >"$tree/calls.log"
}

# Runs the copy's start.sh with the display variables given as NAME=VALUE.
run_start() {
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY PATH="$tree/bin:$PATH" CALLS="$tree/calls.log" "$@" \
    bash "$tree/scripts/start.sh" >"$tree/out" 2>"$tree/err" || status=$?
}

# What start.sh is given as a display: it only looks whether one is set,
# and the stand-in deck opens none, so this names no real X server that
# another run could be using.
stand_in_display=zoka-stand-in:0
wayland_stand_in=zoka-stand-in-wayland

no_display_line="No display: start ZOKA from a desktop session, or set DISPLAY"

# No display, or display variables that are set but empty: one line, exit
# status 1, and nothing installed, configured or built.
for case_name in "no display" "empty DISPLAY" "empty DISPLAY and WAYLAND_DISPLAY"; do
  make_tree "${case_name// /-}"
  case $case_name in
    "no display") run_start ;;
    "empty DISPLAY") run_start DISPLAY= ;;
    "empty DISPLAY and WAYLAND_DISPLAY") run_start DISPLAY= WAYLAND_DISPLAY= ;;
  esac
  [[ $status == 1 ]] || fail "exit status $status"
  [[ $(cat "$tree/out" "$tree/err") == "$no_display_line" ]] ||
    fail "it said: $(cat "$tree/out" "$tree/err")"
  [[ ! -s $tree/calls.log ]] || fail "it ran: $(cat "$tree/calls.log")"
  [[ ! -e $tree/build ]] || fail "it made the build folder"
done

# With an X or a Wayland display: packages for running, the two programs
# built, the deck started.
for case_name in "X display" "Wayland display"; do
  make_tree "${case_name// /-}"
  case $case_name in
    "X display") run_start DISPLAY=$stand_in_display ;;
    "Wayland display") run_start WAYLAND_DISPLAY=$wayland_stand_in ;;
  esac
  [[ $status == 0 ]] || fail "exit status $status: $(cat "$tree/err")"
  mapfile -t calls <"$tree/calls.log"
  [[ ${#calls[@]} == 4 ]] || fail "calls: ${calls[*]}"
  [[ ${calls[0]} == "install-deps run" ]] || fail "installed with: ${calls[0]}"
  [[ ${calls[1]} == "cmake -S . -B build "* && ${calls[1]} == *" -DZOKA_BUILD_TESTS=OFF"* &&
    ${calls[1]} == *" -DZOKA_BUILD_BENCH=OFF"* ]] || fail "configured with: ${calls[1]}"
  [[ ${calls[2]} =~ ^cmake\ --build\ build\ -j[0-9]+\ --target\ zoka\ zoka-tape$ ]] ||
    fail "built with: ${calls[2]}"
  [[ ${calls[3]} == "deck " ]] || fail "started: ${calls[3]}"
done

# A build folder made before (by the test command, with the tests in) keeps
# its settings: start.sh does not turn its tests off.
case_name="build folder made before"
make_tree configured
mkdir -p "$tree/build"
echo "ZOKA_BUILD_TESTS:BOOL=ON" >"$tree/build/CMakeCache.txt"
run_start DISPLAY=$stand_in_display
[[ $status == 0 ]] || fail "exit status $status: $(cat "$tree/err")"
grep -q '^cmake -S \. -B build ' "$tree/calls.log" || fail "not configured: $(cat "$tree/calls.log")"
! grep -q 'ZOKA_BUILD_TESTS\|ZOKA_BUILD_BENCH' "$tree/calls.log" || fail "it changed the tests' setting"
grep -qx 'deck ' "$tree/calls.log" || fail "the deck did not start"

if ((failures > 0)); then exit 1; fi
echo "start.sh: all cases passed"
