#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test. A caller that has installed
# the dependencies already (CI) sets KESTROVA_DEPS_INSTALLED=1 to skip that step.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage.sh
if [ -z "${KESTROVA_DEPS_INSTALLED:-}" ]; then
  stage install ./scripts/install-deps.sh
fi
stage build ./scripts/build.sh
export QT_QPA_PLATFORM=offscreen
stage tests ctest --test-dir build --output-on-failure --timeout 300 -j2
