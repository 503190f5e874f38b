#!/usr/bin/env bash
# Times whole exports of a 2-million-triangle quad mesh through yhost against cp of a file of
# the same size, alternating the two, and prints the median ratio per format; then the peak
# memory of exporting the mesh as 1 and as 20 declared files.
#
# usage: bench/export_bench.sh [ROUNDS]   (run from the repository; builds what it needs)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}

cmake --preset default >/dev/null
cmake --build build >/dev/null
cmake --preset bench >/dev/null
cmake --build build-bench --target make_grid_orv >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build-bench/bench/make_grid_orv 1000 "$work/grid.orv"
build-bench/bench/make_grid_orv 1000 "$work/part.orv" 20
parts=("$work"/part-*.orv)

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "mesh: 1002001 vertices, 1000000 quads (2000000 triangles)"
for format in binary ascii vrml; do
  case $format in
    binary) flags=(); out="$work/out.stl" ;;
    ascii) flags=(--ascii); out="$work/out.stl" ;;
    vrml) flags=(--vrml); out="$work/out.wrl" ;;
  esac
  ratios=()
  for ((r = 0; r < rounds; r++)); do
    t0=$(now)
    build/yhost export "${flags[@]}" --height 100 -o "$out" "$work/grid.orv" >/dev/null
    t1=$(now)
    cp "$out" "$work/copy"
    sync -f "$work/copy" 2>/dev/null || true
    t2=$(now)
    rm -f "$work/copy"
    ratios+=("$(awk "BEGIN { print ($t1 - $t0) / ($t2 - $t1) }")")
    export_s=$(awk "BEGIN { print $t1 - $t0 }")
  done
  size=$(stat -c %s "$out")
  printf '%-6s  %4d MB  export %.3f s  median ratio to cp: %.2f\n' "$format" $((size / 1000000)) "$export_s" \
    "$(printf '%s\n' "${ratios[@]}" | median)"
done

peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ { print $2 }'; }
for format in binary ascii vrml; do
  case $format in
    binary) flags=(); out="$work/out.stl" ;;
    ascii) flags=(--ascii); out="$work/out.stl" ;;
    vrml) flags=(--vrml); out="$work/out.wrl" ;;
  esac
  one=$(peak build/yhost export "${flags[@]}" --height 100 -o "$out" "$work/grid.orv")
  twenty=$(peak build/yhost export "${flags[@]}" --height 100 -o "$out" "${parts[@]}")
  printf '%-6s  peak memory: 1 mesh %d MiB, the same as 20 meshes %d MiB\n' "$format" $((one / 1024)) $((twenty / 1024))
done
