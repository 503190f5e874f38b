#!/usr/bin/env bash
# Times exports of a 2-million-triangle quad mesh against cp of the written file, side by side in
# one run, and prints the median ratio to cp, the median time and the peak memory of each:
#
#   - the export alone (a yhost script of the export calls, at a declared height) and the whole
#     one-line "yhost export" (which measures the box first and reads the written file back for
#     its summary), for binary STL, ASCII STL and VRML;
#   - without worker threads and with one per CPU (DeclareWorkerThreads -1, yhost export's own
#     default);
#   - on a grid displaced by waves, whose coordinates use the whole float mantissa as sculpted
#     meshes' do (the main figures), and on the plain grid, whose coordinates are small integers
#     or quarters (one or two digits of text);
#   - on all of the process's CPUs, then held to two (taskset -c 0,1).
#
# Every measured command and its cp alternate round by round. As a yardstick it first times
# build-bench/bench/plain_stl_writer (a plain chunked binary STL writer, no placement, no
# checks) the same way. The machine's load is printed before and after: on a shared machine
# figures taken under load vary by far more than the effects measured.
#
# Given another build folder (with yhost and STLPlugin.so), each yhost run is also made with its
# yhost, the two builds alternating round by round, and every row is followed by the other's
# figures and the ratio of build/'s median time and peak memory to the other's.
#
# usage: bench/export_bench.sh [ROUNDS [OTHER_BUILD]]   (run from the repository; builds what it
#        needs)
set -euo pipefail
rounds=${1:-5}
other=${2:+$(realpath -m "$2")}
cd "$(dirname "$0")/.."

. bench/setup.sh
build-bench/bench/make_grid_orv --displaced 1000 "$work/displaced.orv"
build-bench/bench/make_grid_orv 1000 "$work/grid.orv"


# script FORMAT WORKERS MESH OUT: the calls of an export of the mesh at height 100.
script() {
  echo "DeclareHeight 100"
  echo "DeclareBinaryOrASCII \"$([ "$1" = ascii ] && echo ascii || echo binary)\""
  echo "DeclareWorkerThreads $2"
  echo "StartDeclareOrvFiles"
  echo "AddOneOrvFile \"$3\""
  if [ "$1" = vrml ]; then echo "ExportVRMLAllDeclaredOrv \"$4\""; else echo "ExportSTLAllDeclaredOrv \"$4\""; fi
}
output() { [ "$1" = vrml ] && echo "$work/out.wrl" || echo "$work/out.stl"; }
flag() { case $1 in ascii) echo --ascii ;; vrml) echo --vrml ;; esac; }

# measure PIN OUT COMMAND...: "ratio time peak" medians (peak: the largest) of ROUNDS runs, each
# followed by cp of what it wrote. A command from build/ is also run from the other build, if one
# is given, the two alternating round by round; the other's "ratio time peak" then follows.
measure() {
  local pin=$1 out=$2
  shift 2
  local bs=(.)
  [[ $1 == build/* ]] && bs=("${builds[@]}")
  local -A ratios times peak
  for ((r = 0; r < rounds; r++)); do
    local order=(.)
    [[ $1 == build/* ]] && in_order $r
    for b in "${order[@]}"; do
      local run=("$@")
      [ "$b" != . ] && run[0]=$b/${1#build/}
      rm -f "$out" "$work/copy"
      local t0 t1 t2
      t0=$(now)
      $pin /usr/bin/time -f %M -o "$work/peak" "${run[@]}" >/dev/null
      t1=$(now)
      $pin cp "$out" "$work/copy"
      t2=$(now)
      ratios[$b]+="$(awk "BEGIN { print ($t1 - $t0) / ($t2 - $t1) }") "
      times[$b]+="$(awk "BEGIN { print $t1 - $t0 }") "
      local p
      p=$(tail -1 "$work/peak")
      ((p > ${peak[$b]:-0})) && peak[$b]=$p
    done
  done
  local line=""
  for b in "${bs[@]}"; do
    line+=" $(printf '%s\n' ${ratios[$b]} | median) $(printf '%s\n' ${times[$b]} | median) $((${peak[$b]} / 1024))"
  done
  echo "${line# }"
}

cell() { awk -v r="$1" -v t="$2" -v m="$3" 'BEGIN { printf "%5.2fx %6.3f s %4d MiB", r, t, m }'; }
# against TIME MEMORY OTHER_TIME OTHER_MEMORY: build/'s time and memory over the other's.
against() { printf 'time %sx, mem %sx  ' "$(over "$1" "$3")" "$(over "$2" "$4")"; }

table() {
  local pin=$1 cpus=$2
  echo
  echo "$cpus CPUs: ratio to cp, median time, peak memory (none: no worker threads; workers: one per CPU)"
  read -r r t m <<<"$(measure "$pin" "$work/plain.stl" build-bench/bench/plain_stl_writer "$work/grid.orv" "$work/plain.stl")"
  printf '  %-24s %s\n' "plain writer, binary" "$(cell "$r" "$t" "$m")"
  printf '  %-24s | %-27s | %-27s | %-27s | %-27s\n' "" "full mantissa, none" "full mantissa, workers" \
    "plain grid, none" "plain grid, workers"
  for what in alone yhost; do
    for format in binary ascii vrml; do
      local out line oline qline
      out=$(output $format)
      line=$(printf '  %-24s' "$([ $what = alone ] && echo "export alone" || echo "yhost export"), $format")
      oline=$(printf '  %-24s' "  other")
      qline=$(printf '  %-24s' "  build/other")
      for mesh in displaced grid; do
        for workers in 0 -1; do
          script $format $workers "$work/$mesh.orv" "$out" >"$work/run.ys"
          if [ $what = alone ]; then
            read -r r t m or ot om <<<"$(measure "$pin" "$out" build/yhost "$work/run.ys")"
          else
            local threads=$([ $workers = 0 ] && echo 0 || nproc)
            read -r r t m or ot om <<<"$(measure "$pin" "$out" build/yhost export $(flag $format) --threads "$threads" \
              -o "$out" "$work/$mesh.orv")"
          fi
          line+=" | $(cell "$r" "$t" "$m")"
          if [ -n "$other" ]; then
            oline+=" | $(cell "$or" "$ot" "$om")"
            qline+=" | $(against "$t" "$m" "$ot" "$om")"
          fi
        done
      done
      echo "$line"
      [ -n "$other" ] && echo "$oline" && echo "$qline"
    done
  done
  printf '  sizes: binary %d MB; ASCII %d MB (full mantissa), %d MB (plain grid); VRML %d MB, %d MB\n' \
    "$sizeBinary" "$sizeAsciiD" "$sizeAsciiG" "$sizeVrmlD" "$sizeVrmlG"
}

size() {
  script "$1" 0 "$work/$2.orv" "$(output "$1")" >"$work/run.ys"
  build/yhost "$work/run.ys" >/dev/null
  echo $(($(stat -c %s "$(output "$1")") / 1000000))
}
sizeBinary=$(size binary displaced)
sizeAsciiD=$(size ascii displaced)
sizeAsciiG=$(size ascii grid)
sizeVrmlD=$(size vrml displaced)
sizeVrmlG=$(size vrml grid)

echo "mesh: 1002001 vertices, 1000000 quads (2000000 triangles); $(nproc) CPUs; $rounds rounds"
[ -n "$other" ] && other_line
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
table "" "$(nproc)"
table "taskset -c 0,1" 2
echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
