#!/usr/bin/env bash
# From PLAY to the first sample the sound device takes, for the full
# benchmark tape, with the real deck on a private PulseAudio server (the one
# the sound tests use):
#   bash bench/quick_start.sh [BUILD_DIR] [BENCHMARK OPTIONS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
shift || true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
bash "$here/../tests/sound/with_pulse_server.sh" "$work/pulse" \
  "$build/bench/zoka_deck_start_bench" "$@" || status=$?
if ((status == 77)); then echo "quick_start.sh needs PulseAudio: bash scripts/install-deps.sh" >&2; fi
exit $status
