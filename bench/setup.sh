# Sourced by the bench scripts from the repository's root: builds the plug-in, yhost and the
# bench tools, and makes $work, a scratch folder removed when the script exits.
cmake --preset default >/dev/null
cmake --build build >/dev/null
cmake --preset bench >/dev/null
cmake --build build-bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
