#!/usr/bin/env bash
# Times whole exports of a 2-million-triangle quad mesh through yhost (a script declaring the
# mesh and exporting it) against cp of the written file, alternating the two, and prints the
# median ratio per format, after the same ratio for a plain chunked writer of the binary STL as
# a yardstick; then the peak memory of exporting it as 1 and as 20 declared files.
#
# usage: bench/export_bench.sh [ROUNDS]   (run from the repository; builds what it needs)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}

cmake --preset default >/dev/null
cmake --build build >/dev/null
cmake --preset bench >/dev/null
cmake --build build-bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build-bench/bench/make_grid_orv 1000 "$work/grid.orv"
build-bench/bench/make_grid_orv 1000 "$work/part.orv" 20

# script FORMAT OUT FILE...: the calls of an export of the files.
script() {
  local format=$1 out=$2
  shift 2
  {
    echo "DeclareHeight 100"
    echo "DeclareBinaryOrASCII \"$([ "$format" = ascii ] && echo ascii || echo binary)\""
    echo "StartDeclareOrvFiles"
    for f in "$@"; do echo "AddOneOrvFile \"$f\""; done
    if [ "$format" = vrml ]; then echo "ExportVRMLAllDeclaredOrv \"$out\""; else echo "ExportSTLAllDeclaredOrv \"$out\""; fi
  }
}
output() { [ "$1" = vrml ] && echo "$work/out.wrl" || echo "$work/out.stl"; }

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

echo "mesh: 1002001 vertices, 1000000 quads (2000000 triangles), $(nproc) CPUs"

# The yardstick: a plain chunked writer of the same binary STL, timed the same way.
ratios=()
for ((r = 0; r < rounds; r++)); do
  rm -f "$work/plain.stl" "$work/copy"
  t0=$(now)
  build-bench/bench/plain_stl_writer "$work/grid.orv" "$work/plain.stl"
  t1=$(now)
  cp "$work/plain.stl" "$work/copy"
  t2=$(now)
  ratios+=("$(awk "BEGIN { print ($t1 - $t0) / ($t2 - $t1) }")")
done
rm -f "$work/plain.stl" "$work/copy"
printf 'plain chunked writer of the binary STL (no placement, no checks): median ratio to cp %.2f\n' \
  "$(printf '%s\n' "${ratios[@]}" | median)"
for format in binary ascii vrml; do
  out=$(output $format)
  script $format "$out" "$work/grid.orv" > "$work/one.ys"
  script $format "$out" "$work"/part-*.orv > "$work/twenty.ys"
  script $format "$out" $(for i in $(seq 20); do echo "$work/grid.orv"; done) > "$work/repeated.ys"
  ratios=()
  times=()
  for ((r = 0; r < rounds; r++)); do
    rm -f "$out" "$work/copy"
    t0=$(now)
    build/yhost "$work/one.ys" >/dev/null
    t1=$(now)
    cp "$out" "$work/copy"
    t2=$(now)
    ratios+=("$(awk "BEGIN { print ($t1 - $t0) / ($t2 - $t1) }")")
    times+=("$(awk "BEGIN { print $t1 - $t0 }")")
  done
  size=$(stat -c %s "$out")
  one=$(peak build/yhost "$work/one.ys")
  twenty=$(peak build/yhost "$work/twenty.ys")
  repeated=$(peak build/yhost "$work/repeated.ys")
  rm -f "$out"
  printf '%-6s %4d MB  export %.3f s  median ratio to cp %.2f\n' "$format" $((size / 1000000)) \
    "$(printf '%s\n' "${times[@]}" | median)" "$(printf '%s\n' "${ratios[@]}" | median)"
  printf '        peak memory: the mesh %d MiB; split into 20 files %d MiB; declared 20 times (20x the output) %d MiB\n' \
    $((one / 1024)) $((twenty / 1024)) $((repeated / 1024))
done
