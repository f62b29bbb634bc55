#!/usr/bin/env bash
# zoka-tape encode and decode against cp of the same WAV file: how close
# the whole process comes to just copying its bytes. Runs the two commands
# of each pair alternately (warm cache, every file in one folder on one
# disk) and prints the median wall times and their ratio.
# Usage: bench/vs_cp.sh [BUILD_DIR] [ROUNDS] [WORK_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
rounds=${2:-11}
work=$(mktemp -d "${3:-$build}/vs-cp.XXXXXX")
trap 'rm -rf "$work"' EXIT
tool="$build/cli/zoka-tape"
"$build/bench/zoka_make_bench_tape" "$work/full.tap"

seconds() {  # wall time of a command in seconds, its output dropped
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo "$(((end - start) / 1000))" | awk '{ printf "%.4f\n", $1 / 1e6 }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# compare NAME FILE_TO_COPY COMMAND...: COMMAND and cp of FILE_TO_COPY, alternately.
compare() {
  local name=$1 file=$2
  shift 2
  : >"$work/tool.times"
  : >"$work/cp.times"
  "$@" >/dev/null  # warms the cache and the files
  cp "$file" "$work/copy.wav"
  for ((round = 0; round < rounds; round++)); do
    seconds "$@" >>"$work/tool.times"
    seconds cp "$file" "$work/copy.wav" >>"$work/cp.times"
  done
  local tool_s cp_s
  tool_s=$(median <"$work/tool.times")
  cp_s=$(median <"$work/cp.times")
  awk -v name="$name" -v bytes="$(stat -c %s "$file")" -v t="$tool_s" -v c="$cp_s" \
    'BEGIN { printf "%-34s %7.1f MB %9.3f s %9.3f s %7.2f\n", name, bytes / 1e6, t, c, t / c }'
}

echo "nproc $(nproc); $(uptime | sed 's/.*load/load/'); $rounds rounds, median wall time"
printf '%-34s %10s %11s %11s %7s\n' "command" "WAV" "zoka-tape" "cp" "ratio"
"$tool" encode --speed half "$work/full.tap" "$work/half.wav" >/dev/null
compare "encode --speed half (31 blocks)" "$work/half.wav" \
  "$tool" encode --speed half "$work/full.tap" "$work/half.wav"
"$tool" encode --speed normal "$work/full.tap" "$work/normal.wav" >/dev/null
compare "decode (Normal-speed recording)" "$work/normal.wav" \
  "$tool" decode "$work/normal.wav" "$work/back.tap"
cmp <(tail -c +513 "$work/full.tap") <(tail -c +513 "$work/back.tap") && echo "decoded tape matches"
