#!/usr/bin/env bash
# A call's time cold (the first after the machine sat idle, as a sculptor's export after minutes
# of sculpting; a machine that hands idle memory back to its host must then give fresh pages
# again) and warm (right after the same call): orvtool check of a closed torus of 20,000,000
# triangles, and a binary STL export with the print check of the 2-million-triangle displaced grid
# (yhost, one worker per CPU). Medians of ROUNDS, each cold run after IDLE seconds of rest.
# Given another build folder (with orvtool, yhost and STLPlugin.so), its runs alternate with
# build/'s, so that two ways of setting memory up are compared in one run, and the ratios of
# build/'s medians to the other's follow.
#
# usage: bench/cold_warm.sh [ROUNDS [OTHER_BUILD]]   (IDLE: 6 by default)
set -euo pipefail
rounds=${1:-3}
other=${2:+$(realpath -m "$2")}
idle=${IDLE:-6}
cd "$(dirname "$0")/.."

. bench/setup.sh
build-bench/bench/make_torus_orv 3163 "$work/torus.orv" >/dev/null
build-bench/bench/make_grid_orv --displaced 1000 "$work/grid.orv" >/dev/null
cat > "$work/export.ys" <<EOF
DeclareHeight 100
DeclareWorkerThreads -1
StartDeclareOrvFiles
AddOneOrvFile "$work/grid.orv"
ExportSTLAllDeclaredOrv "$work/out.stl"
mem check 32
CheckAllDeclaredOrv @check
EOF

timed() {
  rm -f "$work/out.stl"
  local t0 t1
  t0=$(now)
  "$@" >/dev/null
  t1=$(now)
  awk "BEGIN { print $t1 - $t0 }"
}

declare -A cold warm
echo "$(nproc) CPUs; $rounds rounds, each cold run after $idle s idle; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((r = 0; r < rounds; r++)); do
  in_order $r
  for b in "${order[@]}"; do
    for what in check export; do
      if [ $what = check ]; then
        run=("$b/orvtool" check "$work/torus.orv")
      else
        run=("$b/yhost" --plugin "$(realpath "$b")/STLPlugin.so" "$work/export.ys")
      fi
      sleep "$idle"
      cold[$b $what]+="$(timed "${run[@]}") "
      warm[$b $what]+="$(timed "${run[@]}") "
    done
  done
done
for b in "${builds[@]}"; do
  for what in check export; do
    c=$(printf '%s\n' ${cold[$b $what]} | median)
    w=$(printf '%s\n' ${warm[$b $what]} | median)
    printf '  %-24s %-8s cold %.3f s  warm %.3f s\n' "$b" "$what" "$c" "$w"
  done
done
med() { printf '%s\n' $1 | median; }
if [ -n "$other" ]; then
  for what in check export; do
    printf '  %-24s %-8s cold %sx     warm %sx\n' "build/other" "$what" \
      "$(over "$(med "${cold[build $what]}")" "$(med "${cold[$other $what]}")")" \
      "$(over "$(med "${warm[build $what]}")" "$(med "${warm[$other $what]}")")"
  done
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
