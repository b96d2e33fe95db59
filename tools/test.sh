#!/usr/bin/env bash
# Sets up, builds and runs every test: checks the formatting, builds the game,
# the tests and the benchmarks, runs the tests, then builds and runs the same
# suites under AddressSanitizer and UndefinedBehaviorSanitizer. After each
# ctest run every test program runs once more, shuffled and repeated.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
jobs=$(nproc)

git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVEL_BUILD_TESTS=ON -DCORVEL_BUILD_BENCH=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
tools/repeat_tests.sh build

cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DCORVEL_SANITIZE=ON -DCORVEL_BUILD_TESTS=ON
cmake --build build-san -j "$jobs"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-san --output-on-failure -j "$jobs"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  tools/repeat_tests.sh build-san
