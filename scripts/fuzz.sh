#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and runs each for a while,
# starting from the saved corpus. New inputs go to build-fuzz/corpus/NAME;
# crashes to build-fuzz/artifacts/.
# Usage: scripts/fuzz.sh [SECONDS_PER_HARNESS] [HARNESS ...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
seconds=${1:-180}
shift || true
cmake --preset fuzz >/dev/null
harnesses=("$@")
if ((${#harnesses[@]} == 0)); then
  mapfile -t harnesses < <(find fuzz/corpus -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)
fi
cmake --build build-fuzz -j"$(nproc)" --target "${harnesses[@]}"
mkdir -p build-fuzz/artifacts
for name in "${harnesses[@]}"; do
  echo "== $name for ${seconds}s"
  mkdir -p "build-fuzz/corpus/$name"
  "build-fuzz/fuzz/$name" "build-fuzz/corpus/$name" "fuzz/corpus/$name" \
    -max_total_time="$seconds" -max_len=131072 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/artifacts/$name-"
done
