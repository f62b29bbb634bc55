#!/usr/bin/env bash
# Peak memory of zoka-tape encode and decode on the benchmark tape (31 blocks
# of 4147 bytes), at each speed for encode and at normal speed for decode.
# Usage: bench/memory.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/zoka_make_bench_tape" "$work/full.tap"

peak() {  # prints the peak resident set size of a command in KiB
  /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null
  cat "$work/rss"
}

printf '%-28s %12s %14s\n' "command" "peak RSS KiB" "WAV bytes"
for speed in half normal max; do
  rss=$(peak "$build/cli/zoka-tape" encode --speed "$speed" "$work/full.tap" "$work/$speed.wav")
  printf '%-28s %12s %14s\n' "encode --speed $speed" "$rss" "$(stat -c %s "$work/$speed.wav")"
done
rss=$(peak "$build/cli/zoka-tape" decode "$work/normal.wav" "$work/back.tap")
printf '%-28s %12s %14s\n' "decode (normal-speed WAV)" "$rss" "$(stat -c %s "$work/normal.wav")"
cmp <(tail -c +513 "$work/full.tap") <(tail -c +513 "$work/back.tap") && echo "decoded tape matches"
