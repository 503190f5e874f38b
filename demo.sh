#!/usr/bin/env bash
# Installs what this machine lacks (Debian packages), builds the plug-in and the tools, and runs
# the demo into build/demo/: sample meshes and textures, the example export script, what each
# written file holds.
set -euo pipefail
cd "$(dirname "$0")"
. tools/packages.sh
packages_install build
cmake --workflow --preset demo
