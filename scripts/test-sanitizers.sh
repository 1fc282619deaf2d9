#!/usr/bin/env bash
# Builds the core, CLI and server tests with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ (incremental after the first run) and runs them; any report fails the run: the
# sanitizers stop the process at the first report (-fno-sanitize-recover=all, halt_on_error).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage.sh
source scripts/compiler-cache.sh
# -O1, as usual for sanitizer builds: every report stays, and the tests run faster than at -O0.
# -g1: the reports' stacks need line tables only, and less debug information builds and links
# faster.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DKESTROVA_SANITIZE=ON -DKESTROVA_BUILD_BENCH=OFF "${cache_launcher[@]}" >/dev/null
# The test programs and the programs they start; the app and its views are tested in the plain
# build.
stage asan-ubsan:build cmake --build build-asan --target kestrova-tests
export QT_QPA_PLATFORM=offscreen
# Leaks are reported too; what a library keeps for the whole process and never frees is not a
# leak, and the few such places are listed with their reason in the suppressions file.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The sync simulations run every seed in the plain build; here a share of them, for memory errors.
export KESTROVA_REPLICA_SEEDS=1000 KESTROVA_SIM_SEEDS=15
stage asan-ubsan:tests ctest --test-dir build-asan --output-on-failure --timeout 600 -j2
