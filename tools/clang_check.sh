#!/usr/bin/env bash
# The fuzz build compiles the test support and fixture writers every harness
# links, the harnesses and their seed generators with clang; the normal build
# compiles them with GCC alone. This checks, syntax only, that they compile
# under clang too, each with its own flags from BUILD_DIR's compile commands
# (configured with CMAKE_EXPORT_COMPILE_COMMANDS=ON). The game's own sources
# are left out: twice the files, about three minutes more on two cores; the
# GCC build checks them, with GCC's set of warnings. Their headers, where most
# of what clang warns of and GCC does not lies (an override left unmarked),
# are checked in one translation unit: a few seconds.
#
#   tools/clang_check.sh BUILD_DIR [JOBS]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:?usage: tools/clang_check.sh BUILD_DIR [JOBS]}"
jobs="${2:-$(nproc)}"
commands="$build/compile_commands.json"
if [ ! -f "$commands" ]; then
  echo "clang_check.sh: no $commands (configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)" >&2
  exit 2
fi

# Each command with its compiler (and launcher) swapped for clang++, its
# output dropped and compiling replaced by checking. The command's own warning
# flags stay, and a warning fails as it does in the GCC build: clang warns
# where GCC does not. System headers (the test framework's) warn nothing, as
# in any build.
list=$(mktemp)
out=$(mktemp)
trap 'rm -f "$list" "$out"' EXIT
jq -j --arg root "$here/" '
  def check($dir; $cmd; $f):
    "cd \($dir | @sh) && \($cmd | sub("^(\\S*ccache )?\\S+ "; "clang++ ") | gsub(" -o \\S+"; "")
      | gsub(" -c "; " -fsyntax-only -Werror ")) || { echo \($f | @sh); exit 255; }\u0000";
  .[] | select((.file | startswith($root)) and (.command | contains("cmake_pch") | not)) | (.file | ltrimstr($root)) as $f
  | select($f | test("^(tests/support/|fuzz/)"))
  | check(.directory; .command; $f),
    # Only the libFuzzer build compiles the main of the seed generators; it
    # takes the flags of the support library of the harnesses.
    (select($f == "fuzz/support.cpp")
     | check(.directory; .command | sub("fuzz/support\\.cpp$"; "fuzz/seedgen.cpp"); "fuzz/seedgen.cpp"))' \
  "$commands" >"$list"
count=$(tr -cd '\0' <"$list" | wc -c)
if [ "$count" -eq 0 ]; then
  echo "clang_check.sh: no test support or fuzz source in $commands" >&2
  exit 2
fi
if ! xargs -0 -P "$jobs" -n 1 bash -c <"$list" >"$out" 2>&1; then
  cat "$out" >&2
  echo "clang_check.sh: a file the fuzz build compiles does not compile under clang without warnings (above)" >&2
  exit 1
fi

# Every header of the game but the SDL backend's and the rasteriser's vector
# code (each needs its own library's or processor's flags), included once.
headers=$(mktemp --suffix=.cpp)
trap 'rm -f "$list" "$out" "$headers"' EXIT
(cd "$here/src" && find . -name '*.h' ! -path './platform/sdl/*' ! -name 'raster_*' | LC_ALL=C sort |
  sed 's|^\./\(.*\)$|#include "\1"|') >"$headers"
if ! clang++ -std=c++20 -I"$here/src" -Wall -Wextra -Werror -fsyntax-only "$headers" >"$out" 2>&1; then
  cat "$out" >&2
  echo "clang_check.sh: a header of the game does not compile under clang without warnings (above)" >&2
  exit 1
fi
echo "clang_check.sh: $count files and $(wc -l <"$headers") headers of the game compile under clang without warnings"
