#!/usr/bin/env bash
# Installs what is missing, builds ZOKA and runs every test: once in a
# normal build, once under AddressSanitizer and UndefinedBehaviorSanitizer,
# and zoka-tape with the core's tests built for Windows and run under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

echo "== Build and test"
# The build folder of scripts/start.sh may have left the tests out.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOKA_WERROR=ON -DZOKA_BUILD_TESTS=ON -DZOKA_BUILD_BENCH=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== Build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DZOKA_WERROR=ON -DZOKA_SANITIZE=ON -DZOKA_BUILD_TESTS=ON -DZOKA_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

echo "== zoka-tape for Windows, under Wine"
bash scripts/windows-test.sh build build-windows
echo "== All tests passed"
