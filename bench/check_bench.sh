#!/usr/bin/env bash
# Times the print check on a closed 2-million-triangle torus whose coordinates use the whole
# float mantissa, side by side with the export it accompanies, alternating the runs:
#   orvtool check --threads 0 of the mesh   against the binary STL export of it (a yhost script)
#   orvtool check (one thread per CPU)      against that export with DeclareWorkerThreads -1
#   yhost export --check -o OUT.stl FILE    against yhost export -o OUT.stl FILE
# and prints the median ratios, then the peak memory (/usr/bin/time) of each against the mesh
# plus 16 bytes per edge.
#
# usage: bench/check_bench.sh [ROUNDS]   (run from the repository; builds what it needs)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-7}

. bench/setup.sh
n=1000
build-bench/bench/make_torus_orv $n "$work/torus.orv"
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

echo "mesh: $vertices vertices, $faces quads ($((2 * faces)) triangles, $edges edges), $(nproc) CPUs"
echo "load before: $(uptime | sed 's/.*load average: //')"
alone=() export=() ratio0=() check=() exportw=() ratio1=() plain=() checked=() ratio2=()
for ((r = 0; r < rounds; r++)); do
  a0=$(timed build/orvtool check --threads 0 "$work/torus.orv")
  b0=$(timed build/yhost "$work/export.ys")
  a=$(timed build/orvtool check "$work/torus.orv")
  b=$(timed build/yhost "$work/export-workers.ys")
  c=$(timed build/yhost export -o "$work/out.stl" "$work/torus.orv")
  d=$(timed build/yhost export --check -o "$work/out.stl" "$work/torus.orv")
  alone+=("$a0") export+=("$b0") check+=("$a") exportw+=("$b") plain+=("$c") checked+=("$d")
  ratio0+=("$(awk "BEGIN { print $a0 / $b0 }")")
  ratio1+=("$(awk "BEGIN { print $a / $b }")")
  ratio2+=("$(awk "BEGIN { print $d / $c }")")
done
med() { printf '%s\n' "$@" | median; }
printf 'orvtool check --threads 0 %.3f s, binary STL export %.3f s: median ratio %.2f (target 1.5)\n' \
  "$(med "${alone[@]}")" "$(med "${export[@]}")" "$(med "${ratio0[@]}")"
printf 'orvtool check %.3f s, binary STL export with workers %.3f s: median ratio %.2f (target 1.5)\n' \
  "$(med "${check[@]}")" "$(med "${exportw[@]}")" "$(med "${ratio1[@]}")"
printf 'yhost export --check %.3f s, yhost export %.3f s: median ratio %.2f (target 2)\n' \
  "$(med "${checked[@]}")" "$(med "${plain[@]}")" "$(med "${ratio2[@]}")"
echo "load after: $(uptime | sed 's/.*load average: //')"

mesh=$((12 * vertices + 16 * faces))
budget=$(((mesh + 16 * edges) / 1024))
printf 'peak memory (KiB): orvtool check %d, yhost export %d, yhost export --check %d; mesh %d + 16 per edge %d = %d\n' \
  "$(peak build/orvtool check --threads 0 "$work/torus.orv")" "$(peak build/yhost export -o "$work/out.stl" "$work/torus.orv")" \
  "$(peak build/yhost export --check -o "$work/out.stl" "$work/torus.orv")" $((mesh / 1024)) $((16 * edges / 1024)) "$budget"
