#!/usr/bin/env bash
# The 3MF export against the binary STL export of the same mesh (2,000,000 triangles, whole
# float mantissa, vertex colours), side by side in one run, on all CPUs and held to two; the
# package's size against zlib level 1 of the same model XML in one stream; peak memory.
# usage: bench/threemf_bench.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
cmake --preset bench >/dev/null
cmake --build --preset bench --target threemf_bench STLPlugin >/dev/null
tool=build-bench/bench/threemf_bench
plugin=$(pwd)/build-bench/STLPlugin.so
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
$tool mesh 1000 "$work/grid.orv"
cpus=$(nproc)
# The machine may be shared: the load average before each run goes with its figures.
load() { echo "  (load average before: $(uptime | sed 's/.*load average: //'))"; }
load; $tool time "$plugin" "$work/grid.orv" "$work" "$rounds" "$cpus"
load; $tool time "$plugin" "$work/grid.orv" "$work" "$rounds" 0
load; taskset -c 0,1 $tool time "$plugin" "$work/grid.orv" "$work" "$rounds" 2
ls -l "$work/bench.stl" "$work/bench.3mf" | awk '{print $5, $9}'
unzip -p "$work/bench.3mf" 3D/3dmodel.model > "$work/model.xml"
python3 - "$work/model.xml" "$work/bench.3mf" <<'PY'
import os, sys, zlib
xml = open(sys.argv[1], 'rb').read()
one = len(zlib.compress(xml, 1))
package = os.path.getsize(sys.argv[2])
print(f"model XML {len(xml)} bytes; zlib level 1 in one stream {one}; package {package}; ratio {package / one:.3f}")
PY
for mode in stl 3mf; do
  for w in 0 "$cpus"; do
    /usr/bin/time -f "peak memory, $mode, workers $w: %M KiB" $tool time "$plugin" "$work/grid.orv" "$work" 1 "$w" "$mode"
  done
done
