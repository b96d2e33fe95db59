#!/usr/bin/env bash
# Sets up, builds and runs every test: checks the formatting, builds the game,
# the tests and the benchmarks, runs the tests, then builds and runs the same
# suites under AddressSanitizer and UndefinedBehaviorSanitizer. After each
# ctest run every test program runs once more, shuffled and repeated.
#
#   tools/test.sh                  the whole gate, as CI runs it
#   tools/test.sh --quick [LAYER]  the normal build only, no repeat: every test,
#                                  or one layer's (tests/LAYER, e.g. world)
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
folder=""
if [ "${1:-}" = "--quick" ]; then
  quick=1
  folder="${2:-}"
elif [ $# -gt 0 ]; then
  sed -n '2,9s/^# \{0,1\}//p' "$0" >&2
  exit 2
fi
if [ -n "$folder" ] && [ ! -d "tests/$folder" ]; then
  echo "test.sh: no test folder tests/$folder" >&2
  exit 2
fi
tools/deps.sh
jobs=$(nproc)

# Objects are cached between runs where ccache is installed, under the user's
# cache folder.
launcher=(-DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=)
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}"
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# A new build folder uses Ninja; an existing one keeps the generator it was made with.
configure() {
  local dir=$1
  shift
  local generator=()
  [ -f "$dir/CMakeCache.txt" ] || generator=(-G Ninja)
  cmake -S . -B "$dir" "${generator[@]}" "${launcher[@]}" "$@" >/dev/null
}

if [ "$quick" = 1 ]; then
  configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVEL_BUILD_TESTS=ON -DCORVEL_BUILD_BENCH=ON
  if [ -n "$folder" ]; then
    cmake --build build -j "$jobs" --target "quick_$folder"
    ctest --test-dir build --output-on-failure -j "$jobs" -L "^$folder\$"
  else
    cmake --build build -j "$jobs"
    ctest --test-dir build --output-on-failure -j "$jobs"
  fi
  exit 0
fi

git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVEL_BUILD_TESTS=ON -DCORVEL_BUILD_BENCH=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
tools/repeat_tests.sh build

configure build-san -DCMAKE_BUILD_TYPE=Debug -DCORVEL_SANITIZE=ON -DCORVEL_BUILD_TESTS=ON
cmake --build build-san -j "$jobs"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-san --output-on-failure -j "$jobs"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  tools/repeat_tests.sh build-san
