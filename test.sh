#!/usr/bin/env bash
# Installs what this machine lacks (Debian packages, the outside readers the tests run), fetches
# the Stanford bunny into build-bunny/, then runs every test: the sanitized build's, then the
# optimised build's that ships.
set -euo pipefail
cd "$(dirname "$0")"
. tools/packages.sh
packages_install build test
packages_try "${packages_readers[@]}"
tests/fetch_bunny.sh build-bunny
cmake --workflow --preset test
cmake --workflow --preset test-release
