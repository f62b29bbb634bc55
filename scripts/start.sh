#!/usr/bin/env bash
# Installs what is missing, builds ZOKA and starts the deck.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
if [[ -x build/deck/zoka ]]; then
  exec build/deck/zoka
fi
exec build/cli/zoka-tape --help
