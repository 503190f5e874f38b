#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz/ and runs each for a bounded time.
# usage: fuzz/run.sh [SECONDS]   (default 60, shared among all the targets)
# A finding (crash, sanitizer report, broken contract, timeout, memory blow-up) fails the run;
# its input is kept in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
build=build-fuzz
CXX="${FUZZ_CXX:-clang++}" cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j8

rm -rf "$build/seeds" "$build/export-seeds" "$build/entry-seeds" "$build/bridge-seeds" "$build/image-seeds" \
  "$build/artifacts"
mkdir -p "$build/seeds" "$build/export-seeds" "$build/entry-seeds" "$build/bridge-seeds" "$build/image-seeds" \
  "$build/artifacts"
"$build/OrvFuzzSeeds" "$build/seeds" "$build/export-seeds"
"$build/EntryPointFuzzSeeds" "$build/entry-seeds"
"$build/BridgeFuzzSeeds" "$build/bridge-seeds"
"$build/ImageFuzzSeeds" "$build/image-seeds"

# Each target: its corpus, its seeds and its share of the time in parts. Each input may
# allocate at most 64 MiB at once: the readers must never size an array beyond what the file
# holds.
targets=(
  "OrvReadersFuzz corpus seeds 2"
  "ExportFuzz export-corpus export-seeds 1"
  "EntryPointFuzz entry-corpus entry-seeds 1"
  "BridgeFuzz bridge-corpus bridge-seeds 1"
  "ImageFuzz image-corpus image-seeds 1"
)
parts=0
for target in "${targets[@]}"; do
  read -r _ _ _ share <<<"$target"
  parts=$((parts + share))
done
run() {
  ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  "$@" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=64 -max_len=8192 \
    -artifact_prefix="$build/artifacts/" -print_final_stats=1
}
total=0
for target in "${targets[@]}"; do
  read -r name corpus seeds share <<<"$target"
  # -max_total_time=0 would mean no limit: each target gets at least a second.
  time=$((seconds * share / parts))
  [ "$time" -ge 1 ] || time=1
  total=$((total + time))
  mkdir -p "$build/$corpus"
  run "$build/$name" "$build/$corpus" "$build/$seeds" -max_total_time="$time"
done
echo "fuzz: no finding in ${total}s"
