#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz/ and runs each for a bounded time.
# usage: fuzz/run.sh [SECONDS]   (default 60, shared among the targets)
# A finding (crash, sanitizer report, broken contract, timeout, memory blow-up) fails the run;
# its input is kept in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
build=build-fuzz
CXX="${FUZZ_CXX:-clang++}" cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j8

rm -rf "$build/seeds" "$build/export-seeds" "$build/bridge-seeds" "$build/artifacts"
mkdir -p "$build/seeds" "$build/export-seeds" "$build/bridge-seeds" "$build/corpus" "$build/export-corpus" \
  "$build/bridge-corpus" "$build/artifacts"
"$build/OrvFuzzSeeds" "$build/seeds" "$build/export-seeds"
"$build/BridgeFuzzSeeds" "$build/bridge-seeds"

# The time is shared evenly among the targets run below. Each input may allocate at most 64 MiB
# at once: the readers must never size an array beyond what the file holds.
# -max_total_time=0 would mean no limit: each target gets at least a second.
targets=3
share=$((seconds / targets))
[ "$share" -ge 1 ] || share=1
run() {
  ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  "$@" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=64 -max_len=8192 \
    -artifact_prefix="$build/artifacts/" -print_final_stats=1
}
run "$build/OrvReadersFuzz" "$build/corpus" "$build/seeds" -max_total_time="$share"
run "$build/ExportFuzz" "$build/export-corpus" "$build/export-seeds" -max_total_time="$share"
run "$build/BridgeFuzz" "$build/bridge-corpus" "$build/bridge-seeds" -max_total_time="$share"
echo "fuzz: no finding in $((share * targets))s"
