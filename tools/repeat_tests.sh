#!/usr/bin/env bash
# Runs every test program of a build folder once more, its tests shuffled and
# repeated (twice unless told) in one process, so a test that leans on a fresh
# process or on the order of the tests fails here. A program of many tests runs as shards of
# about thirty tests each, side by side, so the largest one does not hold up
# the whole run.
# Usage: tools/repeat_tests.sh BUILD_DIR [ROUNDS]
set -euo pipefail
build=${1:?build folder}
rounds=${2:-2}
case $rounds in
  1) times=once ;;
  2) times=twice ;;
  *) times="$rounds times" ;;
esac
jobs=$(nproc)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# One line per test program (jq reads ctest's listing): its working folder, a tab, its path.
# The fuzz drivers are not GoogleTest programs and replay the same inputs anyway.
ctest --test-dir "$build" --show-only=json-v1 |
  jq -r '.tests[] | select(([(.properties // [])[] | select(.name == "LABELS") | .value[]] | index("fuzz")) == null)
         | [((.properties // [])[] | select(.name == "WORKING_DIRECTORY") | .value) // ".", .command[0]] | @tsv' |
  sort | uniq -c >"$logs/counted"

# One line per shard: folder, path, shard count, shard index.
while read -r tests rest; do
  dir=${rest%%$'\t'*}
  exe=${rest#*$'\t'}
  shards=$(((tests + 29) / 30))
  [ "$shards" -le "$jobs" ] || shards=$jobs
  for ((i = 0; i < shards; i++)); do
    printf '%s\t%s\t%s\t%s\n' "$dir" "$exe" "$shards" "$i"
  done
done <"$logs/counted" >"$logs/programs"

run_one() {
  local dir=$1 exe=$2 shards=$3 index=$4 logs=$5 rounds=$6 times=$7
  local log="$logs/$(basename "$exe").$index.log"
  if ! (cd "$dir" && GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$index \
    "$exe" --gtest_shuffle --gtest_repeat="$rounds" --gtest_brief=1) >"$log" 2>&1; then
    echo "FAILED (shuffled, run $times; shard $index of $shards): $exe"
    # The failing tests by name (a later round may have passed), then the end.
    grep -E '^\[  FAILED  \]|: Failure$|runtime error|ERROR: (Address|Leak)Sanitizer' "$log" | sort | uniq -c | head -n 20 || true
    tail -n 60 "$log"
    return 1
  fi
}
export -f run_one

count=$(wc -l <"$logs/counted")
if ! tr '\t' '\n' <"$logs/programs" | xargs -d '\n' -n 4 -P "$jobs" bash -c 'run_one "$0" "$1" "$2" "$3" "'"$logs"'" "'"$rounds"'" "'"$times"'"'; then
  echo "Some test programs failed when shuffled and repeated."
  exit 1
fi
echo "$count test programs passed shuffled, run $times."
