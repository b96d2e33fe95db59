#!/usr/bin/env bash
# Sets up, builds and runs the game. The game runs in the data folder given
# (default: the current folder), which holds data/, audio/ and its options file.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
datadir="$(cd "${1:-.}" && pwd)"
[ $# -gt 0 ] && shift
"$here/tools/deps.sh"
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$here/build" -j "$(nproc)" --target corvel
cd "$datadir"
exec "$here/build/corvel" "$@"
