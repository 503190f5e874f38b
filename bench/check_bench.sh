#!/usr/bin/env bash
# Times the print check on a closed 2-million-triangle torus whose coordinates use the whole
# float mantissa, side by side with the export it accompanies, alternating the runs:
#   orvtool check --threads 0 of the mesh   against the binary STL export of it (a yhost script)
#   orvtool check (one thread per CPU)      against that export with DeclareWorkerThreads -1
#   yhost export --check -o OUT.stl FILE    against yhost export -o OUT.stl FILE (the check with
#                                           its self-intersections, on one worker per CPU)
#   yhost export --repair -o OUT.stl FILE   against yhost export, on the torus and on the torus with
#                                           1% of its triangles left out in holes of 20 to 200 edges
# and prints the median ratios, then the peak memory (/usr/bin/time) of each against the mesh
# plus 16 bytes per edge, and of the repairs against twice the mesh. Where meshlabserver and
# xvfb-run are installed, a yardstick follows: MeshLab's selection of the self-intersecting faces
# of the written STL, beside its load alone.
#
# Given another build folder (with orvtool, yhost and STLPlugin.so), each round runs the same
# commands from it too, the two builds alternating, and every line is followed by the other's
# medians and the ratios of build/'s to the other's. An orvtool that takes no --threads runs its
# check on one thread: it is run as it is, beside build/'s --threads 0 and its default.
#
# usage: bench/check_bench.sh [ROUNDS [OTHER_BUILD]]   (run from the repository; builds what it
#        needs)
set -euo pipefail
rounds=${1:-7}
other=${2:+$(realpath -m "$2")}
cd "$(dirname "$0")/.."

. bench/setup.sh
n=1000
build-bench/bench/make_torus_orv $n "$work/torus.orv"
build-bench/bench/make_torus_orv --holes $n "$work/holes.orv"
vertices=$((n * n))
faces=$((n * n))
edges=$((3 * n * n))

cat > "$work/export.ys" <<SCRIPT
DeclareBinaryOrASCII "binary"
StartDeclareOrvFiles
AddOneOrvFile "$work/torus.orv"
ExportSTLAllDeclaredOrv "$work/out.stl"
SCRIPT
{ echo "DeclareWorkerThreads -1"; cat "$work/export.ys"; } >"$work/export-workers.ys"

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
# timed COMMAND...: the seconds it took, read from the shell's own clock so that no process
# started for the timing is timed; its output is dropped, its exit status ignored.
timed() {
  local t0 t1
  t0=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || true
  t1=$EPOCHREALTIME
  awk "BEGIN { print $t1 - $t0 }"
}

# one[B]: the options that hold B's check to one thread.
declare -A one
for b in "${builds[@]}"; do
  help=$("$b/orvtool" --help 2>&1 || true)
  [[ $help == *"check [--threads N]"* ]] && one[$b]="--threads 0" || one[$b]=""
done

echo "mesh: $vertices vertices, $faces quads ($((2 * faces)) triangles, $edges edges), $(nproc) CPUs"
[ -n "$other" ] && other_line
echo "load before: $(uptime | sed 's/.*load average: //')"
declare -A alone export ratio0 check exportw ratio1 plain checked ratio2 repaired ratio3 holed mended ratio4
for ((r = 0; r < rounds; r++)); do
  in_order $r
  for b in "${order[@]}"; do
    a0=$(timed "$b/orvtool" check ${one[$b]} "$work/torus.orv")
    b0=$(timed "$b/yhost" "$work/export.ys")
    a=$(timed "$b/orvtool" check "$work/torus.orv")
    b1=$(timed "$b/yhost" "$work/export-workers.ys")
    c=$(timed "$b/yhost" export -o "$work/out.stl" "$work/torus.orv")
    d=$(timed "$b/yhost" export --check -o "$work/out.stl" "$work/torus.orv")
    e=$(timed "$b/yhost" export --repair -o "$work/out.stl" "$work/torus.orv")
    f=$(timed "$b/yhost" export -o "$work/out.stl" "$work/holes.orv")
    g=$(timed "$b/yhost" export --repair -o "$work/out.stl" "$work/holes.orv")
    repaired[$b]+="$e " holed[$b]+="$f " mended[$b]+="$g "
    ratio3[$b]+="$(awk "BEGIN { print $e / $c }") "
    ratio4[$b]+="$(awk "BEGIN { print $g / $f }") "
    alone[$b]+="$a0 " export[$b]+="$b0 " check[$b]+="$a " exportw[$b]+="$b1 " plain[$b]+="$c " checked[$b]+="$d "
    ratio0[$b]+="$(awk "BEGIN { print $a0 / $b0 }") "
    ratio1[$b]+="$(awk "BEGIN { print $a / $b1 }") "
    ratio2[$b]+="$(awk "BEGIN { print $d / $c }") "
  done
done
med() { printf '%s\n' $1 | median; }
# row FORMAT TIMES AGAINST RATIOS: build/'s line, then the other's medians and build/'s over them.
row() {
  local -n times=$2 against=$3 ratios=$4
  printf "$1" "$(med "${times[build]}")" "$(med "${against[build]}")" "$(med "${ratios[build]}")"
  [ -z "$other" ] && return
  local t a o
  t=$(med "${times[$other]}") a=$(med "${against[$other]}") o=$(med "${ratios[$other]}")
  printf '  other: %.3f s against %.3f s, median ratio %.2f; build/other %sx, %sx, ratio %sx\n' "$t" "$a" "$o" \
    "$(over "$(med "${times[build]}")" "$t")" "$(over "$(med "${against[build]}")" "$a")" \
    "$(over "$(med "${ratios[build]}")" "$o")"
}
row 'orvtool check --threads 0 %.3f s, binary STL export %.3f s: median ratio %.2f (target 1.5)\n' alone export ratio0
row 'orvtool check %.3f s, binary STL export with workers %.3f s: median ratio %.2f (target 1.5)\n' check exportw ratio1
row 'yhost export --check %.3f s, yhost export %.3f s: median ratio %.2f (target 3)\n' checked plain ratio2
row 'yhost export --repair %.3f s, yhost export %.3f s: median ratio %.2f (target 2)\n' repaired plain ratio3
row 'with holes: yhost export --repair %.3f s, yhost export %.3f s: median ratio %.2f (target 3)\n' mended holed ratio4
echo "load after: $(uptime | sed 's/.*load average: //')"

mesh=$((12 * vertices + 16 * faces))
budget=$(((mesh + 16 * edges) / 1024))
printf 'peak memory (KiB): orvtool check %d, yhost export %d, yhost export --check %d; mesh %d + 16 per edge %d = %d\n' \
  "$(peak build/orvtool check --threads 0 "$work/torus.orv")" "$(peak build/yhost export -o "$work/out.stl" "$work/torus.orv")" \
  "$(peak build/yhost export --check -o "$work/out.stl" "$work/torus.orv")" $((mesh / 1024)) $((16 * edges / 1024)) "$budget"
printf 'peak memory (KiB): yhost export --repair %d, with holes %d; twice the mesh %d\n' \
  "$(peak build/yhost export --repair -o "$work/out.stl" "$work/torus.orv")" \
  "$(peak build/yhost export --repair -o "$work/out.stl" "$work/holes.orv")" $((2 * mesh / 1024))
if [ -n "$other" ]; then
  printf '  other: orvtool check %d, yhost export %d, yhost export --check %d, yhost export --repair %d, with holes %d\n' \
    "$(peak "$other/orvtool" check ${one[$other]} "$work/torus.orv")" \
    "$(peak "$other/yhost" export -o "$work/out.stl" "$work/torus.orv")" \
    "$(peak "$other/yhost" export --check -o "$work/out.stl" "$work/torus.orv")" \
    "$(peak "$other/yhost" export --repair -o "$work/out.stl" "$work/torus.orv")" \
    "$(peak "$other/yhost" export --repair -o "$work/out.stl" "$work/holes.orv")"
fi

if command -v meshlabserver >/dev/null && command -v xvfb-run >/dev/null; then
  build/yhost export -o "$work/out.stl" "$work/torus.orv" >/dev/null
  cat >"$work/select.mlx" <<'MLX'
<!DOCTYPE FilterScript>
<FilterScript>
 <filter name="Select Self Intersecting Faces"/>
</FilterScript>
MLX
  loaded=$(timed xvfb-run -a meshlabserver -i "$work/out.stl")
  selected=$(timed xvfb-run -a meshlabserver -i "$work/out.stl" -s "$work/select.mlx")
  printf 'yardstick: meshlabserver loads the written STL in %.2f s, and selects its self-intersecting faces in %.2f s more\n' \
    "$loaded" "$(awk "BEGIN { print $selected - $loaded }")"
fi
