#!/usr/bin/env bash
# Builds the server and its tests with ThreadSanitizer in build-tsan/ (incremental after the first
# run) and runs them: the unit tests, and the protocol and sign-in tests, which start the
# instrumented server and drive it from many connections at once. The first report stops the
# process it comes from, so any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage.sh
source scripts/compiler-cache.sh
# -O1 -g1 as in the sanitizer build: reports keep their lines, the build stays small.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DKESTROVA_TSAN=ON -DKESTROVA_BUILD_APP=OFF \
  -DKESTROVA_BUILD_BENCH=OFF "${cache_launcher[@]}" >/dev/null
stage tsan:build cmake --build build-tsan --target kestrova-tests
export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1"
# ThreadSanitizer's shadow memory needs a fixed address layout; kernels that randomise mappings
# with more bits than it expects make it stop at start, so the tests run without randomisation.
stage tsan:tests setarch "$(uname -m)" -R \
  ctest --test-dir build-tsan --output-on-failure --timeout 600 -j2 -E '^layers$'
