#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang and libFuzzer in build-fuzz/ (incremental after the
# first run) and runs each for FUZZ_SECONDS seconds (default 40) from its seed corpus in
# fuzz/corpus/. A crash, a sanitizer report or a broken invariant fails the run; the input that
# caused it is kept in build-fuzz/findings/. `scripts/fuzz.sh NAME…` runs only those targets
# (names without "fuzz-").
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage.sh
seconds="${FUZZ_SECONDS:-40}"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(local-files change-payloads event-stream server-request storage-names lookup)
fi

# -O1 with line tables only (clang's -g1): fast to build, fast enough to fuzz, and the reports
# name lines.
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" -DKESTROVA_FUZZ=ON \
  -DKESTROVA_BUILD_BENCH=OFF >/dev/null
stage fuzz:build cmake --build build-fuzz --target kestrova-fuzzers

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
mkdir -p build-fuzz/findings
for target in "${targets[@]}"; do
  # New inputs go to the build folder; the committed seeds stay as they are.
  work="build-fuzz/corpus/$target"
  mkdir -p "$work"
  echo "fuzz: $target for ${seconds}s"
  "build-fuzz/bin/fuzz-$target" "$work" "fuzz/corpus/$target" -max_total_time="$seconds" \
    -timeout=30 -rss_limit_mb=3072 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/findings/$target-" 2>"build-fuzz/findings/$target.log" ||
    { tail -n 60 "build-fuzz/findings/$target.log"; echo "fuzz: $target FAILED"; exit 1; }
  grep -E "^(stat::number_of_executed_runs|stat::new_units_added)" "build-fuzz/findings/$target.log" |
    sed "s/^/  /"
done
echo "fuzz: every target ran ${seconds}s without a finding"
