#!/usr/bin/env bash
# The load at which the deck's playback still reaches the sound server
# sample for sample: a tape of 31 blocks is played (with a PAUSE in the
# middle of a block) while a window repaints without pause and LOAD busy
# processes run at the deck's own priority, on a private PulseAudio server;
# the sink's monitor must hold the encoder's samples exactly.
#   bash bench/playback_under_load.sh [BUILD_DIR] [LOAD...]
# Prints a row per load: exact, or where the sound broke.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
shift || true
loads=("$@")
((${#loads[@]} > 0)) || loads=(0 2 4 6 8 12 16)
test_binary=$build/tests/sound/zoka_exact_playback_tests
[[ -x $test_binary ]] || { echo "build $test_binary first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-6s %-8s %s\n' load cores result
for load in "${loads[@]}"; do
  status=0
  ZOKA_BUSY_PROCESSES=$load QT_QPA_PLATFORM=offscreen \
    bash "$here/../tests/sound/with_pulse_server.sh" "$work/pulse-$load" "$test_binary" >"$work/run.log" 2>&1 ||
    status=$?
  if ((status == 77)); then echo "playback_under_load.sh needs PulseAudio: bash scripts/install-deps.sh" >&2; exit 77; fi
  if ((status == 0)); then
    result=exact
  else
    result=$(grep -m1 -A1 '^FAIL!' "$work/run.log" | tr -s ' \n' ' ')
  fi
  printf '%-6s %-8s %s\n' "$load" "$(nproc)" "$result"
done
