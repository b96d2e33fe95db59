#!/usr/bin/env bash
# Runs the tests that play real games against each other or against a test
# peer (the NetPlay suite of game_tests) round after round, while a watcher
# stops one of their games at random (SIGSTOP) and lets it go on (SIGCONT)
# 50 ms to MAX ms later, 0 to GAP ms between pauses: what a loaded machine
# does to them. It builds corvel, corvel_fixture and game_tests in the build
# folder first (configured by tools/test.sh or by hand, with the tests on).
# It stops at the first failing round, keeping that round's log.
#
#   tools/stress_net.sh [OPTIONS] [BUILD_DIR]     BUILD_DIR: default build
#     -r ROUNDS   rounds, each the suite once in one process (default 10)
#     -m MODE     any: pause any of the games (default, MAX 400, GAP 100);
#                 host: pause only the hosting game (MAX 700, GAP 700)
#     -p MAX      the longest pause, in milliseconds (50 or more)
#     -g GAP      the longest time between pauses, in milliseconds
#     -f FILTER   the tests, as a gtest filter (default NetPlay.*)
#     -c CPUS     the processors, for taskset -c (default 0,1 when the machine
#                 has two or more; "all" for every one)
#     -k          go on after a failing round and report every round
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  sed -n '2,20s/^# \{0,1\}//p' "$0" >&2
  exit 2
}

rounds=10
mode=any
max=""
gap=""
filter='NetPlay.*'
cpus=""
keep_going=0
while getopts "r:m:p:g:f:c:kh" opt; do
  case $opt in
    r) rounds=$OPTARG ;;
    m) mode=$OPTARG ;;
    p) max=$OPTARG ;;
    g) gap=$OPTARG ;;
    f) filter=$OPTARG ;;
    c) cpus=$OPTARG ;;
    k) keep_going=1 ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -le 1 ] || usage
build=${1:-build}

case $mode in
  any) : "${max:=400}" "${gap:=100}" ;;
  host) : "${max:=700}" "${gap:=700}" ;;
  *) echo "stress_net.sh: no mode $mode (any, host)" >&2 && exit 2 ;;
esac
for n in "$rounds" "$max" "$gap"; do
  [[ $n =~ ^[0-9]+$ ]] || { echo "stress_net.sh: not a whole number: $n" >&2 && exit 2; }
done
if [ "$max" -lt 50 ] || [ "$rounds" -lt 1 ]; then
  echo "stress_net.sh: MAX is 50 or more, ROUNDS 1 or more" >&2
  exit 2
fi
if [ -z "$cpus" ]; then
  cpus=all
  [ "$(nproc)" -lt 2 ] || cpus=0,1
fi
pin=()
[ "$cpus" = all ] || pin=(taskset -c "$cpus")

if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "stress_net.sh: $build is not a configured build folder (tools/test.sh --quick makes build)" >&2
  exit 2
fi
logs=$(mktemp -d "${TMPDIR:-/tmp}/stress_net.XXXXXX")
if ! cmake --build "$build" --target corvel corvel_fixture game_tests >"$logs/build.log" 2>&1; then
  cat "$logs/build.log"
  rm -rf "$logs"
  exit 1
fi
build=$(cd "$build" && pwd)
game=$(realpath "$build/corvel")
tests="$build/tests/game_tests"

# The games keep their packets on this machine (the test program sets the same
# for itself).
export CORVEL_NET_LOOPBACK_ONLY=1 CORVEL_NET_DISCOVERY=127.0.0.1 CORVEL_NET_GAME_PORT=0

# Milliseconds as sleep's seconds.
seconds() { printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)); }

# The round's games: the program corvel among the processes given (the test
# program's session), in host mode only the one in a hosting folder ("host",
# or "h" of the README's recipe).
games() {
  local p cwd
  for p in "$@"; do
    [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$game" ] || continue
    if [ "$mode" = host ]; then
      cwd=$(readlink "/proc/$p/cwd" 2>/dev/null) || continue
      case ${cwd##*/} in host | h) ;; *) continue ;; esac
    fi
    echo "$p"
  done
}

# Pauses the round's games until told to stop (SIGTERM) or the round's
# session is empty, one line a pause in the file given. Each round runs in a
# session of its own, so games whose test program is gone still count. The
# game it holds stopped goes on before it ends.
watch_games() {
  local sid=$1 pauses=$2 stopped="" session list pick ms
  trap '[ -z "$stopped" ] || kill -CONT "$stopped" 2>/dev/null; exit 0' TERM
  while :; do
    sleep "$(seconds $((RANDOM % (gap + 1))))"
    mapfile -t session < <(pgrep -s "$sid")
    [ ${#session[@]} -gt 0 ] || exit 0
    mapfile -t list < <(games "${session[@]}")
    if [ ${#list[@]} -eq 0 ]; then
      sleep 0.05
      continue
    fi
    pick=${list[RANDOM % ${#list[@]}]}
    ms=$((50 + RANDOM % (max - 50 + 1)))
    stopped=$pick
    if kill -STOP "$pick" 2>/dev/null; then
      echo "$pick $ms" >>"$pauses"
      sleep "$(seconds "$ms")"
      kill -CONT "$pick" 2>/dev/null || true
    fi
    stopped=""
  done
}

sid=""
watcher=""
runner=""
# Nothing stays stopped or running: the watcher lets its game go on, then
# whatever is left of the round's session goes on and is killed.
finish_round() {
  if [ -n "$watcher" ]; then
    kill -TERM "$watcher" 2>/dev/null || true
    wait "$watcher" 2>/dev/null || true
    watcher=""
  fi
  local left=0 p
  if [ -n "$sid" ]; then
    for p in $(pgrep -s "$sid"); do
      kill -CONT "$p" 2>/dev/null || true
      kill -KILL "$p" 2>/dev/null || true
      left=$((left + 1))
    done
    sid=""
  fi
  if [ -n "$runner" ]; then
    wait "$runner" 2>/dev/null || true
    runner=""
  fi
  return $((left > 0))
}
clean_up() {
  finish_round || true
  [ "$failed" -gt 0 ] || rm -rf "$logs"
}
failed=0
trap clean_up EXIT
trap 'echo "stress_net.sh: interrupted" >&2; exit 130' INT
trap 'echo "stress_net.sh: interrupted" >&2; exit 143' TERM

clock() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

if [ "$mode" = host ]; then what="the hosting game"; else what="any game"; fi
echo "stress_net.sh: $filter, $rounds rounds, $what paused 50-$max ms every 0-$gap ms, processors $cpus"
passed=0
total_start=$SECONDS
for ((round = 1; round <= rounds; round++)); do
  log="$logs/round$round.log"
  : >"$logs/pauses"
  rm -f "$logs/sid"
  start=$SECONDS
  # The test program leads a session of its own and writes its id first.
  # shellcheck disable=SC2016
  (cd "$build/tests" && exec setsid -w bash -c 'echo $$ >"$0" && exec "$@"' "$logs/sid" \
    "${pin[@]}" "$tests" --gtest_filter="$filter") >"$log" 2>&1 &
  runner=$!
  while [ ! -s "$logs/sid" ] && kill -0 "$runner" 2>/dev/null; do sleep 0.01; done
  [ ! -s "$logs/sid" ] || sid=$(<"$logs/sid")
  if [ -n "$sid" ]; then
    watch_games "$sid" "$logs/pauses" &
    watcher=$!
  fi
  status=0
  wait "$runner" || status=$?
  runner=""
  leftover=""
  finish_round || leftover=", processes left behind (killed)"
  took=$((SECONDS - start))
  pauses=$(wc -l <"$logs/pauses")
  ran=$(grep -c '^\[       OK \]\|^\[  FAILED  \] [A-Za-z_]*\.[A-Za-z_]* (' "$log" || true)
  if [ "$status" -eq 0 ] && [ -z "$leftover" ] && [ "$ran" -gt 0 ]; then
    passed=$((passed + 1))
    echo "round $round: passed in $(clock $took) (tests: $ran, pauses: $pauses)"
    rm -f "$log"
    continue
  fi
  failed=$((failed + 1))
  names=$(sed -n 's/^\[  FAILED  \] \([A-Za-z_]*\.[A-Za-z_]*\) (.*/\1/p' "$log" | tr '\n' ' ')
  [ "$ran" -gt 0 ] || names="no test ran (exit status $status) "
  echo "round $round: FAILED in $(clock $took) (pauses: $pauses$leftover): ${names% }; log $log"
  grep -A 4 ': Failure$' "$log" | cut -c 1-300 | head -n 40 || true
  [ "$keep_going" = 1 ] || break
done
summary="$passed of $((passed + failed)) rounds passed in $(clock $((SECONDS - total_start)))"
if [ "$failed" -gt 0 ]; then
  echo "stress_net.sh: $summary; the failing rounds' logs are in $logs"
  exit 1
fi
echo "stress_net.sh: $summary"
