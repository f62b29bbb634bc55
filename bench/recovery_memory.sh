#!/usr/bin/env bash
# Peak memory of zoka-tape recover on a large recording: a full tape (a
# header and 30 data blocks of 4147 bytes) at Half speed, 16-bit stereo at
# 96000 samples per second.
# Usage: bench/recovery_memory.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/zoka_recovery_bench" --write-recording "$work/large.wav" >/dev/null
status=0
/usr/bin/time -f '%M %e' -o "$work/usage" "$build/cli/zoka-tape" recover "$work/large.wav" "$work/back.tap" \
  >"$work/report" || status=$?
read -r rss seconds < <(tail -n 1 "$work/usage")
bytes=$(stat -c %s "$work/large.wav")
awk -v rss="$rss" -v bytes="$bytes" -v seconds="$seconds" -v status="$status" 'BEGIN {
  printf "recording: %.1f MB; zoka-tape recover: peak RSS %.1f MB (%.1f %% of the recording), %s s, exit status %s\n",
    bytes / 1e6, rss * 1024 / 1e6, 100 * rss * 1024 / bytes, seconds, status }'
grep -E '^\.\.[0-9]+ blocks?:' "$work/report"
