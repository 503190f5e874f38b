# Sourced by the bench scripts from the repository's root: builds the plug-in, yhost and the
# bench tools, makes $work, a scratch folder removed when the script exits, and gives now (the
# time in seconds) and median (of the numbers on standard input, one a line).
#
# A script given another build folder sets other to it before sourcing this: builds then lists
# build/ and that folder, in_order gives the order of a round, and over the ratio of two medians.
# The inputs are made once, by this tree's tools, so that both builds read the same files.
cmake --preset default >/dev/null
cmake --build build >/dev/null
cmake --preset bench >/dev/null
cmake --build build-bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

builds=(build)
if [ -n "${other:-}" ]; then
  if [ ! -d "$other" ]; then
    echo "$0: $other is not a build folder" >&2
    exit 2
  fi
  builds+=("$other")
fi
# in_order R: sets order to the builds in round R's order: build/ first in even rounds, the other
# first in odd ones, so that neither always runs in the wake of the other's writes.
in_order() {
  order=("${builds[@]}")
  if (($1 % 2)) && ((${#builds[@]} > 1)); then order=("${builds[1]}" "${builds[0]}"); fi
}
# over A B: A / B with two decimals (0 when B is 0): build/'s median over the other's.
over() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'; }
# other_line: the line that names the other build, printed with the figures.
other_line() { echo "other build: $other (its figures under \"other\"; \"build/other\": build/'s over the other's)"; }
