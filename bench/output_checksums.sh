#!/usr/bin/env bash
# Writes every output the exports and the print check make, of the bench meshes and of orvtool's
# samples with their textures and colours, with 0, 1, 2 and one worker per CPU, and prints one
# checksum a line: "CHECKSUM  SCENE FORMAT workers W". Every output must be the same whatever the
# workers; the list compared before and after a change (diff) shows any byte that moved.
#
# usage: bench/output_checksums.sh [BUILD]   (BUILD: a build folder with STLPlugin.so, yhost and
#                                             orvtool; default build/, built here)
set -euo pipefail
cd "$(dirname "$0")/.."
# The meshes and textures are made by this tree's tools (build/), so that two builds are compared
# on the same files.
build=${1:-build}
cmake --preset default >/dev/null
cmake --build build >/dev/null
cmake --preset bench >/dev/null
cmake --build build-bench --target make_grid_orv make_torus_orv threemf_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$work"
"$OLDPWD/build-bench/bench/make_grid_orv" --displaced 400 displaced.orv >/dev/null
"$OLDPWD/build-bench/bench/make_grid_orv" 300 grid.orv >/dev/null
"$OLDPWD/build-bench/bench/make_torus_orv" 300 torus300.orv >/dev/null
"$OLDPWD/build-bench/bench/threemf_bench" mesh 300 coloured.orv >/dev/null
for s in cube sphere torus open-box flipped-box two-cubes; do "$OLDPWD/build/orvtool" sample $s $s.orv >/dev/null; done
"$OLDPWD/build/orvtool" texture checker checker.png >/dev/null
"$OLDPWD/build/orvtool" texture marble marble.jpg >/dev/null
yhost=$OLDPWD/$build/yhost

# scenes: NAME, then its declaration lines
declare -A scenes
scenes[displaced]='AddOneOrvFile "displaced.orv"'
scenes[grid]='AddOneOrvFile "grid.orv"'
scenes[torus]='AddOneOrvFile "torus300.orv"'
scenes[coloured]='AddOneOrvFile "coloured.orv"'
scenes[samples]='AddOneOrvFile "cube.orv"
SetTextureFileNameForLastOrv "checker.png"
AddOneOrvFile "sphere.orv"
SetTextureFileNameForLastOrv "marble.jpg"
AddOneOrvFile "torus.orv"
AddOneOrvFile "open-box.orv"
AddOneOrvFile "flipped-box.orv"
AddOneOrvFile "two-cubes.orv"'

for scene in displaced grid torus coloured samples; do
  for height in 100 -30; do
    for workers in 0 1 2 -1; do
      {
        echo "InitExporter 3.12"
        echo "DeclareHeight $height"
        echo "DeclareWorkerThreads $workers"
        echo "StartDeclareOrvFiles"
        echo "${scenes[$scene]}"
        echo "EndDeclareOrvFiles"
        echo 'DeclareBinaryOrASCII "binary"'
        echo 'ExportSTLAllDeclaredOrv "out.stl"'
        echo 'DeclareUpAxis "z"'
        echo 'ExportSTLAllDeclaredOrv "out-z.stl"'
        echo 'DeclareUpAxis "y"'
        echo 'DeclareBinaryOrASCII "ascii"'
        echo 'ExportSTLAllDeclaredOrv "out-ascii.stl"'
        echo 'ExportVRMLAllDeclaredOrv "out.wrl"'
        echo 'Export3MFAllDeclaredOrv "out.3mf"'
        echo 'DeclareExportVertexColors "yes"'
        echo 'ExportVRMLAllDeclaredOrv "out-colours.wrl"'
        echo 'Export3MFAllDeclaredOrv "out-colours.3mf"'
        echo 'mem check 32'
        echo 'CheckAllDeclaredOrv @check'
        echo 'dump check hex'
      } > script.ys
      # The calls and their results, the worker request left out, and the check block.
      "$yhost" script.ys | grep -v "^DeclareWorkerThreads" > calls.txt
      for f in out.stl out-z.stl out-ascii.stl out.wrl out.3mf out-colours.wrl out-colours.3mf calls.txt; do
        echo "$(md5sum < "$f" | cut -c1-32)  $scene height $height ${f} workers $workers"
      done
    done
  done
done
