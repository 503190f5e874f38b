#!/usr/bin/env bash
# The 3MF export against the binary STL export of the same mesh (2,000,000 triangles, whole
# float mantissa, vertex colours), side by side in one run, on all CPUs and held to two; the
# package's thumbnail against the package without it, and the 512-pixel preview alone; the
# package's size against zlib level 1 of the same model XML in one stream; the deflate of that XML
# alone, the floor under the package; peak memory.
#
# Given another build folder of the bench preset, its STLPlugin.so is timed too. Then each run is
# ROUNDS rounds of one process a build, the two builds alternating, each process timing ROUNDS
# exports as the run without it does; each run's line gives the medians of the processes' medians,
# and is followed by the other's and the ratios of build-bench/'s to the other's. The sizes and
# peak memory are given for both.
#
# usage: bench/threemf_bench.sh [ROUNDS [OTHER_BUILD]]
set -euo pipefail
rounds=${1:-5}
other=${2:+$(realpath -m "$2")}
cd "$(dirname "$0")/.."
. bench/setup.sh
tool=build-bench/bench/threemf_bench
plugin=$(pwd)/build-bench/STLPlugin.so
$tool mesh 1000 "$work/grid.orv"
cpus=$(nproc)
# The other build's exports are written to a folder of their own, for its sizes.
if [ -n "$other" ]; then
  other_line
  mkdir "$work/other"
fi
# The machine may be shared: the load average before each run goes with its figures.
load() { echo "  (load average before: $(uptime | sed 's/.*load average: //'))"; }
# timed [PIN...] WORKERS: one process of ROUNDS exports of each kind; with the other build, ROUNDS
# such processes a build, alternating, and the medians of both and their ratios.
timed() {
  local w=${*: -1} pin=("${@:1:$#-1}")
  if [ -z "$other" ]; then
    "${pin[@]}" $tool time "$plugin" "$work/grid.orv" "$work" "$rounds" "$w"
    return
  fi
  local -A stl tmf
  local s t os ot
  for ((r = 0; r < rounds; r++)); do
    in_order $r
    for b in "${order[@]}"; do
      local p=$plugin dir=$work line
      [ "$b" = build ] || p=$b/STLPlugin.so dir=$work/other
      line=$("${pin[@]}" $tool time "$p" "$work/grid.orv" "$dir" "$rounds" "$w")
      read -r s t <<<"$(sed 's/.*binary STL \([0-9.]*\) s, 3MF \([0-9.]*\) s.*/\1 \2/' <<<"$line")"
      stl[$b]+="$s " tmf[$b]+="$t "
    done
  done
  s=$(printf '%s\n' ${stl[build]} | median) t=$(printf '%s\n' ${tmf[build]} | median)
  os=$(printf '%s\n' ${stl[$other]} | median) ot=$(printf '%s\n' ${tmf[$other]} | median)
  printf 'workers %d: binary STL %.3f s, 3MF %.3f s, ratio %s (medians of %d processes of %d)\n' "$w" "$s" "$t" \
    "$(over "$t" "$s")" "$rounds" "$rounds"
  printf '  other:    binary STL %.3f s, 3MF %.3f s, ratio %s\n' "$os" "$ot" "$(over "$ot" "$os")"
  printf '  build/other: binary STL %sx, 3MF %sx\n' "$(over "$s" "$os")" "$(over "$t" "$ot")"
}
load; timed "$cpus"
load; timed 0
load; timed taskset -c 0,1 2
# The scene's pictures, this build alone: the package with and without its thumbnail and the
# preview beside the binary STL export, on all CPUs, on two, and on one thread.
echo "pictures (this build):"
load; $tool time "$plugin" "$work/grid.orv" "$work" "$rounds" "$cpus" pictures
load; taskset -c 0,1 $tool time "$plugin" "$work/grid.orv" "$work" "$rounds" 2 pictures
load; $tool time "$plugin" "$work/grid.orv" "$work" "$rounds" 0 pictures
# Painted with filaments, given and chosen, this build alone.
echo "filaments (this build):"
load; $tool time "$plugin" "$work/grid.orv" "$work" "$rounds" "$cpus" filaments
load; taskset -c 0,1 $tool time "$plugin" "$work/grid.orv" "$work" "$rounds" 2 filaments
# sizes DIR: the written files' sizes and the package against zlib level 1 of its model XML.
sizes() {
  ls -l "$1/bench.stl" "$1/bench.3mf" | awk '{print $5, $9}'
  unzip -p "$1/bench.3mf" 3D/3dmodel.model > "$work/model.xml"
  python3 - "$work/model.xml" "$1/bench.3mf" <<'PY'
import os, sys, zlib
xml = open(sys.argv[1], 'rb').read()
one = len(zlib.compress(xml, 1))
package = os.path.getsize(sys.argv[2])
print(f"model XML {len(xml)} bytes; zlib level 1 in one stream {one}; package {package}; ratio {package / one:.3f}")
PY
}
sizes "$work"
# The floor under the package: its model text compressed alone, as the export compresses it, on
# the same CPUs and workers as the exports above.
echo "deflate of the model text alone (this build):"
load; $tool deflate "$work/model.xml" "$rounds" "$cpus"
load; taskset -c 0,1 $tool deflate "$work/model.xml" "$rounds" 2
load; $tool deflate "$work/model.xml" "$rounds" 0
[ -n "$other" ] && echo "other:" && sizes "$work/other"
for b in "${builds[@]}"; do
  p=$plugin label=""
  [ "$b" = build ] || p=$b/STLPlugin.so label="other, "
  for mode in stl 3mf; do
    for w in 0 "$cpus"; do
      /usr/bin/time -f "peak memory, $label$mode, workers $w: %M KiB" $tool time "$p" "$work/grid.orv" "$work" 1 "$w" "$mode"
    done
  done
done
