#!/usr/bin/env bash
# Peak memory of zoka-tape decode, recover and encode, on recordings far
# longer than a tape: a full tape (31 blocks of 4147 bytes) encoded at
# Normal speed, its signal repeated into a 95 MB and a 400 MB recording
# (8-bit mono PCM at 44100 samples per second), and the encode of that tape
# at Half speed, its longest signal. Each must stay under 16 MB resident,
# however long the recording. recover exits 1 here: the benchmark tape is
# random bytes, so its blocks fail their chunk CRCs.
# Usage: bench/long_recordings.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d "${2:-$build}/long-recordings.XXXXXX")
trap 'rm -rf "$work"' EXIT
tool="$build/cli/zoka-tape"
limit_kib=$((16 * 1024))
"$build/bench/zoka_make_bench_tape" "$work/full.tap"
"$tool" encode --speed normal "$work/full.tap" "$work/normal.wav" >/dev/null

le32() {  # a number as four little-endian bytes
  printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"
  printf "\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 24 & 255)))"
}

# recording NAME BYTES: the tape's signal over and over, cut at BYTES of samples.
recording() {
  local out="$work/$1.wav" bytes=$2
  {
    head -c 4 "$work/normal.wav"
    le32 $((bytes + 36))
    head -c 40 "$work/normal.wav" | tail -c 32
    le32 "$bytes"
    # head stops the endless repetition; its broken pipe is no failure.
    (
      set +o pipefail
      while :; do tail -c +45 "$work/normal.wav"; done | head -c "$bytes"
    )
  } >"$out"
}

status=0
# measure LABEL FILE COMMAND...: peak RSS and wall time of COMMAND.
measure() {
  local label=$1 file=$2
  shift 2
  local exit_status=0
  /usr/bin/time -f '%M %e' -o "$work/usage" "$@" >/dev/null || exit_status=$?
  local rss seconds
  read -r rss seconds < <(tail -n 1 "$work/usage")
  local verdict=ok
  if ((rss >= limit_kib)); then
    verdict="OVER 16 MB"
    status=1
  fi
  awk -v l="$label" -v b="$(stat -c %s "$file")" -v r="$rss" -v s="$seconds" -v e="$exit_status" -v v="$verdict" \
    'BEGIN { printf "%-24s %9.1f MB %9.1f MB %8.2f s %5s  %s\n", l, b / 1e6, r * 1024 / 1e6, s, e, v }'
}

printf '%-24s %12s %12s %10s %5s\n' "command" "recording" "peak RSS" "wall" "exit"
for size in 95 400; do
  recording "long$size" $((size * 1000 * 1000 - 44))
  measure "decode ($size MB)" "$work/long$size.wav" "$tool" decode "$work/long$size.wav" "$work/back$size.tap"
  measure "recover ($size MB)" "$work/long$size.wav" "$tool" recover "$work/long$size.wav" "$work/rec$size.tap"
  rm -f "$work/long$size.wav"
done
measure "encode --speed half" "$work/full.tap" "$tool" encode --speed half "$work/full.tap" "$work/half.wav"
exit $status
