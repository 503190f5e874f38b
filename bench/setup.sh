# Sourced by the bench scripts from the repository's root: builds the plug-in, yhost and the
# bench tools, makes $work, a scratch folder removed when the script exits, and gives now (the
# time in seconds) and median (of the numbers on standard input, one a line).
cmake --preset default >/dev/null
cmake --build build >/dev/null
cmake --preset bench >/dev/null
cmake --build build-bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
