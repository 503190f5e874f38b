#!/usr/bin/env bash
# Times "yhost summary" on the binary STL, ASCII STL and VRML exports of a 2-million-triangle grid
# displaced by waves (coordinates that use the whole float mantissa), on all of the process's
# CPUs, on two (taskset -c 0,1) and on one (taskset -c 0); on its 3MF export and on a package whose
# model part is one tag of 32 MB that never ends (unclosed.3mf; the reader refuses it), on all
# CPUs; and "yhost --help" for the start-up cost. Prints the median over ROUNDS of hyperfine's
# mean wall time and CPU time (user and system) of 5 runs of each; with a second yhost given, that
# one's too, its rounds alternating with build/yhost's, and the ratios of build/yhost's medians to
# the other's. The machine's load is printed before and after: on a shared machine figures taken
# under load vary by far more than the effects measured.
#
# usage: bench/summary_bench.sh [ROUNDS [OTHER_BUILD | OTHER_YHOST]]   (run from the repository;
#        builds what it needs; it runs hyperfine and python3, the Debian packages of those names)
set -euo pipefail
rounds=${1:-21}
other=${2:+$(realpath -m "$2")}
# A yhost given is taken from its build folder.
[ -f "$other" ] && other=$(dirname "$other")
cd "$(dirname "$0")/.."

. bench/setup.sh
build-bench/bench/make_grid_orv --displaced 1000 "$work/grid.orv" >/dev/null
build/yhost export -o "$work/binary.stl" "$work/grid.orv" >/dev/null
build/yhost export --ascii -o "$work/ascii.stl" "$work/grid.orv" >/dev/null
build/yhost export --vrml -o "$work/vrml.wrl" "$work/grid.orv" >/dev/null
build/yhost export --3mf -o "$work/grid.3mf" "$work/grid.orv" >/dev/null
python3 - "$work/unclosed.3mf" <<'PY'
import sys, zipfile
rels = ('<?xml version="1.0" encoding="UTF-8"?><Relationships '
        'xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship '
        'Target="/3D/3dmodel.model" Id="rel0" '
        'Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/></Relationships>')
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('_rels/.rels', rels)
    z.writestr('3D/3dmodel.model', '<model><vertex ' + ' ' * (32 << 20))
PY

# timed COMMAND...: "wall cpu" in ms, the means of 5 runs after 2 warm-up runs; the output is
# dropped, and so is the exit status (a reader may refuse unclosed.3mf).
timed() {
  hyperfine -N -i -w 2 -r 5 --export-json "$work/times.json" "$*" >/dev/null 2>&1
  python3 -c 'import json, sys
r = json.load(open(sys.argv[1]))["results"][0]
print("%.3f %.3f" % (1000 * r["mean"], 1000 * (r["user"] + r["system"])))' "$work/times.json"
}

[ -n "$other" ] && other_line
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-12s %-5s %22s' "file" "CPUs" "build/yhost wall  cpu"
[ -n "$other" ] && printf ' %22s %20s' "other wall  cpu" "build/other wall cpu"
echo
for file in binary.stl ascii.stl vrml.wrl grid.3mf unclosed.3mf help; do
  for cpus in all 2 1; do
    # A package is read on one thread whatever the CPUs.
    [ "${file##*.}" = 3mf ] && [ $cpus != all ] && continue
    case $cpus in all) pin=() ;; 2) pin=(taskset -c 0,1) ;; 1) pin=(taskset -c 0) ;; esac
    args=(summary "$work/$file")
    [ "$file" = help ] && args=(--help)
    declare -A walls=() cpus_ms=()
    for ((r = 0; r < rounds; r++)); do
      in_order $r
      for b in "${order[@]}"; do
        read -r w c <<<"$(timed "${pin[@]}" "$b/yhost" "${args[@]}")"
        walls[$b]+="$w " cpus_ms[$b]+="$c "
      done
    done
    w=$(printf '%s\n' ${walls[build]} | median)
    c=$(printf '%s\n' ${cpus_ms[build]} | median)
    printf '%-12s %-5s %13.2f %8.1f' "$file" "$cpus" "$w" "$c"
    if [ -n "$other" ]; then
      ow=$(printf '%s\n' ${walls[$other]} | median)
      oc=$(printf '%s\n' ${cpus_ms[$other]} | median)
      printf ' %13.2f %8.1f %13sx %5sx' "$ow" "$oc" "$(over "$w" "$ow")" "$(over "$c" "$oc")"
    fi
    echo
    [ "$file" = help ] && break
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
