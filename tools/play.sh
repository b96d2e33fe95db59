#!/usr/bin/env bash
# Sets up, builds and runs the game. The game runs in the data folder given
# (default: the current folder), which holds data/, audio/ and its options file.
# Given no folder in a folder without data/, it plays the sample folder under
# the user's cache folder, written again whenever the sample writer changes.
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
# A new build folder is made without the test suites (playing needs no test
# framework), with Ninja, and with ccache where it is installed, as the test
# command makes its own; an existing one keeps its generator and settings.
settings=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ ! -f "$here/build/CMakeCache.txt" ]; then
  settings+=(-G Ninja -DCORVEL_BUILD_TESTS=OFF)
  if command -v ccache >/dev/null 2>&1; then
    export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}"
    settings+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
fi
targets=(corvel)
[ -n "$sample" ] && targets+=(corvel_sample)
# The build's own output goes to a log beside it, shown only when it fails,
# so the terminal stays the game's; on a terminal one line shows how far the
# build has got.
build_log="$here/build/play-build.log"
mkdir -p "$here/build"
: >"$build_log"
echo "play.sh: building ${targets[*]} in $here/build (the first build takes several minutes; its output goes to $build_log)"
progress() {
  local line done_steps all_steps what label filled shown=0 width=30
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$build_log"
    [ -t 1 ] || continue
    # Ninja starts each step's line with [DONE/ALL], Make with [ NN%].
    if [[ $line =~ ^\[([0-9]+)/([0-9]+)\]\ (.*) ]]; then
      done_steps=${BASH_REMATCH[1]} all_steps=${BASH_REMATCH[2]} what=${BASH_REMATCH[3]}
      label="$done_steps of $all_steps steps"
    elif [[ $line =~ ^\[\ *([0-9]+)%\]\ (.*) ]]; then
      done_steps=${BASH_REMATCH[1]} all_steps=100 what=${BASH_REMATCH[2]}
      label="$done_steps%"
    else
      continue
    fi
    # A build with nothing to do still prints Ninja's check of the globbed
    # folders (as step 0) and Make's "Built target" lines; a bar for them
    # would look stalled, so only a finished step of real work shows it.
    case $what in "Re-checking globbed directories"* | "Built target"*) continue ;; esac
    [ "$done_steps" -gt 0 ] || continue
    filled=$((done_steps * width / all_steps))
    printf '\rplay.sh: [%s%s] %s\033[K' "$(printf '%*s' "$filled" '' | tr ' ' '#')" \
      "$(printf '%*s' $((width - filled)) '' | tr ' ' '.')" "$label"
    shown=1
  done
  [ "$shown" = 0 ] || printf '\n'
}
if ! { cmake -S "$here" -B "$here/build" "${settings[@]}" &&
  cmake --build "$here/build" -j "$(nproc)" --target "${targets[@]}"; } 2>&1 | progress; then
  tail -n 40 "$build_log" >&2
  echo "play.sh: the build failed; its whole output is in $build_log" >&2
  exit 1
fi
# The sample folder keeps a digest of the writer that wrote it, written last;
# a sample without it, or with another writer's, is written again. It is
# written whole into a fresh folder beside it and swapped in, so no file of an
# older writer lingers and a failed write leaves no half sample behind.
if [ -n "$sample" ]; then
  writer="$here/build/tests/corvel_sample"
  stamp="$(sha256sum <"$writer" | cut -d' ' -f1)"
  if [ ! -f "$sample/tour.events" ] || [ "$(cat "$sample/.sample-writer" 2>/dev/null)" != "$stamp" ]; then
    [ ! -f "$sample/tour.events" ] || echo "play.sh: the sample writer changed since $sample was written: writing it again"
    fresh="$sample.new" old="$sample.old"
    rm -rf "$fresh" "$old"
    mkdir -p "$fresh"
    "$writer" "$fresh"
    printf '%s\n' "$stamp" >"$fresh/.sample-writer"
    [ ! -d "$sample" ] || mv "$sample" "$old"
    mv "$fresh" "$sample"
    rm -rf "$old"
  fi
fi
cd "$datadir"
exec "$here/build/corvel" "$@"
