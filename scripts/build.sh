#!/usr/bin/env bash
# Configures and builds everything into build/ with Ninja (incremental after the first run).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/compiler-cache.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${cache_launcher[@]}" >/dev/null
cmake --build build
