#!/usr/bin/env bash
# Runs every test program of a build folder once more, each whole program in one
# process with its tests shuffled and repeated twice, so a test that leans on a
# fresh process or on the order of the tests fails here.
# Usage: tools/repeat_tests.sh BUILD_DIR
set -euo pipefail
build=${1:?build folder}
jobs=$(nproc)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# One line per test program (jq reads ctest's listing): its working folder, a tab, its path.
# The fuzz drivers are not GoogleTest programs and replay the same inputs anyway.
ctest --test-dir "$build" --show-only=json-v1 |
  jq -r '.tests[] | select(([(.properties // [])[] | select(.name == "LABELS") | .value[]] | index("fuzz")) == null)
         | [((.properties // [])[] | select(.name == "WORKING_DIRECTORY") | .value) // ".", .command[0]] | @tsv' |
  sort -u >"$logs/programs"

run_one() {
  local dir=$1 exe=$2 logs=$3
  local log="$logs/$(basename "$exe").log"
  if ! (cd "$dir" && "$exe" --gtest_shuffle --gtest_repeat=2 --gtest_brief=1) >"$log" 2>&1; then
    echo "FAILED (shuffled, repeated): $exe"
    tail -n 60 "$log"
    return 1
  fi
}
export -f run_one

count=$(wc -l <"$logs/programs")
if ! tr '\t' '\n' <"$logs/programs" | xargs -d '\n' -n 2 -P "$jobs" bash -c 'run_one "$0" "$1" "'"$logs"'"'; then
  echo "Some test programs failed when shuffled and repeated."
  exit 1
fi
echo "$count test programs passed shuffled and repeated twice."
