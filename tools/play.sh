#!/usr/bin/env bash
# Sets up, builds and runs the game. The game runs in the data folder given
# (default: the current folder), which holds data/, audio/ and its options file.
# Given no folder in a folder without data/, it plays the sample folder that
# the tests' end-to-end run uses, written once under the user's cache folder.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
sample=""
if [ $# -eq 0 ] && [ ! -d data ]; then
  sample="${XDG_CACHE_HOME:-$HOME/.cache}/corvel/sample"
  echo "play.sh: no data/ here: playing the sample folder $sample"
  datadir="$sample"
else
  datadir="$(cd "${1:-.}" && pwd)"
fi
[ $# -gt 0 ] && shift
"$here/tools/deps.sh"
# A new build folder is made without the test suites: playing needs no test framework.
settings=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
[ -f "$here/build/CMakeCache.txt" ] || settings+=(-DCORVEL_BUILD_TESTS=OFF)
cmake -S "$here" -B "$here/build" "${settings[@]}"
targets=(corvel)
[ -n "$sample" ] && targets+=(corvel_fixture)
cmake --build "$here/build" -j "$(nproc)" --target "${targets[@]}"
if [ -n "$sample" ] && [ ! -f "$sample/menus.events" ]; then
  mkdir -p "$sample"
  "$here/build/tests/corvel_fixture" "$sample"
fi
cd "$datadir"
exec "$here/build/corvel" "$@"
