#!/usr/bin/env bash
# Installs the dependencies, builds everything and starts the app. Extra arguments go to the app
# (e.g. --profile NAME). Without a display the app runs offscreen and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
exec ./build/bin/kestrova "$@"
