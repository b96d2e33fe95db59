#!/usr/bin/env bash
# Sets up, builds and runs every test: checks the formatting, checks that the
# test support and fuzz harnesses compile under clang, builds the game,
# the tests and the benchmarks, runs the tests (one process a test, then every
# test program once more, shuffled and repeated), then runs the same suites
# built under AddressSanitizer and UndefinedBehaviorSanitizer (shuffled, and
# the fuzz replays).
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
  sed -n '2,11s/^# \{0,1\}//p' "$0" >&2
  exit 2
fi
if [ -n "$folder" ] && [ ! -d "tests/$folder" ]; then
  echo "test.sh: no test folder tests/$folder" >&2
  exit 2
fi
tools/deps.sh
jobs=$(nproc)
# Network tests keep their packets on this machine (the test programs set the
# same for themselves).
export CORVEL_NET_LOOPBACK_ONLY=1 CORVEL_NET_DISCOVERY=127.0.0.1 CORVEL_NET_GAME_PORT=0

# Objects are cached between runs where ccache is installed, under the user's
# cache folder. The test files use a precompiled header, which ccache caches
# only with this sloppiness.
launcher=(-DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=)
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}"
  export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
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
  configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVEL_BUILD_TESTS=ON -DCORVEL_BUILD_BENCH=ON -DCORVEL_WERROR=ON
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

configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVEL_BUILD_TESTS=ON -DCORVEL_BUILD_BENCH=ON -DCORVEL_WERROR=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
# What only the fuzz build compiles with clang must not break there unseen.
tools/clang_check.sh build "$jobs"
cmake --build build -j "$jobs"

# The sanitizer build compiles while the normal build's tests run: those
# spend much of their time starting processes, which leaves cores idle. Its
# output is kept and shown if it fails.
configure build-san -DCMAKE_BUILD_TYPE=Debug -DCORVEL_SANITIZE=ON -DCORVEL_BUILD_TESTS=ON -DCORVEL_WERROR=ON
san_log=$(mktemp)
setsid cmake --build build-san -j "$jobs" >"$san_log" 2>&1 &
san_build=$!
trap 'kill -- -"$san_build" 2>/dev/null || true; rm -f "$san_log"' EXIT

ctest --test-dir build --output-on-failure -j "$jobs"
tools/repeat_tests.sh build

# On two processors the sanitizer build can outlast the normal tests by many
# minutes; say what the silence is.
if kill -0 "$san_build" 2>/dev/null; then
  echo "test.sh: waiting for the sanitizer build (build-san) to finish"
fi
if ! wait "$san_build"; then
  cat "$san_log"
  echo "The sanitizer build failed."
  exit 1
fi
tail -n 1 "$san_log"

# Under the sanitizers every test runs once, in the shuffled pass (each test
# program whole, in shards); ctest runs the fuzz replays, which are not test
# programs. One process a test, as ctest starts them, and the second round are
# the normal build's passes: under the sanitizers they would cost minutes.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-san --output-on-failure -j "$jobs" -L '^fuzz$'
tools/repeat_tests.sh build-san 1
