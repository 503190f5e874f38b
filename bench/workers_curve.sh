#!/usr/bin/env bash
# The exports' time against the number of worker threads asked for (DeclareWorkerThreads 0, 2,
# 4, 8 and one per CPU, and -1 as the plug-in settles it), on the 2-million-triangle grid whose
# coordinates use the whole float mantissa, with vertex colours for the 3MF package: the median of
# ROUNDS runs of each export alone, each written to a new file. Shows where more workers stop
# paying.
#
# usage: bench/workers_curve.sh [ROUNDS]   (run from the repository; builds what it needs)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-7}

. bench/setup.sh
cmake --build build-bench --target threemf_bench >/dev/null
build-bench/bench/threemf_bench mesh 1000 "$work/mesh.orv" >/dev/null
cpus=$(nproc)


# script FORMAT WORKERS OUT: the calls of one export of the mesh at height 100.
script() {
  echo "DeclareHeight 100"
  echo "DeclareBinaryOrASCII \"$([ "$1" = ascii ] && echo ascii || echo binary)\""
  echo "DeclareExportVertexColors \"yes\""
  echo "DeclareWorkerThreads $2"
  echo "StartDeclareOrvFiles"
  echo "AddOneOrvFile \"$work/mesh.orv\""
  case $1 in
  vrml) echo "ExportVRMLAllDeclaredOrv \"$3\"" ;;
  3mf) echo "Export3MFAllDeclaredOrv \"$3\"" ;;
  *) echo "ExportSTLAllDeclaredOrv \"$3\"" ;;
  esac
}

echo "mesh: 1000 x 1000 quads (2000000 triangles), vertex colours; $cpus CPUs; $rounds rounds"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
counts=(0 2 4 8 "$cpus" -1)
printf '  %-8s' "workers"
for w in "${counts[@]}"; do printf ' %8s' "$w"; done
echo
for format in binary ascii vrml 3mf; do
  printf '  %-8s' "$format"
  for w in "${counts[@]}"; do
    script "$format" "$w" "$work/out.$format" > "$work/export.ys"
    times=()
    for ((r = 0; r < rounds; r++)); do
      rm -f "$work/out.$format"
      t0=$(now)
      build/yhost "$work/export.ys" >/dev/null
      t1=$(now)
      times+=("$(awk "BEGIN { print $t1 - $t0 }")")
    done
    printf ' %7.3fs' "$(printf '%s\n' "${times[@]}" | median)"
  done
  echo
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
