#!/bin/sh
# Fetches the Stanford bunny of the npm package "bunny" (positions and cells) into
# DEST/node_modules/bunny, for the print check's comparison with admesh.
#
# usage: tests/fetch_bunny.sh DEST   (.ci/run: DEST is build-bunny, which both test builds read)
set -eu
dest=${1:?usage: tests/fetch_bunny.sh DEST}
mkdir -p "$dest"
npm install --prefix "$dest" --no-save --no-audit --no-fund --silent bunny
test -f "$dest/node_modules/bunny/index.js"
