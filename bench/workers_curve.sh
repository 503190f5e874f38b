#!/usr/bin/env bash
# The exports' time against the number of worker threads asked for (DeclareWorkerThreads 0, 2,
# 4, 8 and one per CPU, and -1 as the plug-in settles it), on the 2-million-triangle grid whose
# coordinates use the whole float mantissa, with vertex colours for the 3MF package: the median of
# ROUNDS runs of each export alone, each written to a new file. Shows where more workers stop
# paying.
#
# Given another build folder (with yhost and STLPlugin.so), each round runs its yhost too, the two
# builds alternating, and each export's row is followed by the other's medians and the ratios of
# build/'s to the other's.
#
# usage: bench/workers_curve.sh [ROUNDS [OTHER_BUILD]]   (run from the repository; builds what it
#        needs)
set -euo pipefail
rounds=${1:-7}
other=${2:+$(realpath -m "$2")}
cd "$(dirname "$0")/.."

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
[ -n "$other" ] && other_line
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
counts=(0 2 4 8 "$cpus" -1)
printf '  %-8s' "workers"
for w in "${counts[@]}"; do printf ' %8s' "$w"; done
echo
for format in binary ascii vrml 3mf; do
  line=$(printf '  %-8s' "$format") oline=$(printf '  %-8s' "other") qline=$(printf '  %-8s' "b/other")
  for w in "${counts[@]}"; do
    script "$format" "$w" "$work/out.$format" > "$work/export.ys"
    declare -A times=()
    for ((r = 0; r < rounds; r++)); do
      in_order $r
      for b in "${order[@]}"; do
        rm -f "$work/out.$format"
        t0=$(now)
        "$b/yhost" "$work/export.ys" >/dev/null
        t1=$(now)
        times[$b]+="$(awk "BEGIN { print $t1 - $t0 }") "
      done
    done
    t=$(printf '%s\n' ${times[build]} | median)
    line+=$(printf ' %7.3fs' "$t")
    if [ -n "$other" ]; then
      o=$(printf '%s\n' ${times[$other]} | median)
      oline+=$(printf ' %7.3fs' "$o")
      qline+=$(printf ' %7sx' "$(over "$t" "$o")")
    fi
  done
  echo "$line"
  [ -n "$other" ] && echo "$oline" && echo "$qline"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
