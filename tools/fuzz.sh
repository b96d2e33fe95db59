#!/usr/bin/env bash
# Soaks the fuzz harnesses (fuzz/NAME/) with clang's libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer.
#
#   tools/fuzz.sh NAME [SECONDS]    one harness, 60 seconds unless told
#   tools/fuzz.sh all SECONDS       every harness in turn
#   tools/fuzz.sh list              the harnesses
#
# Each run starts from the harness's seeds (written by its generator), its
# regression inputs and what earlier soaks kept. Corpora, logs and crash inputs
# go to build-fuzz/out/NAME/ (FUZZ_OUT moves them). Extra libFuzzer flags go in
# FUZZ_FLAGS, e.g. FUZZ_FLAGS="-runs=1000000". A crash input is replayed with
#   build-fuzz/fuzz/fuzz_NAME CRASHFILE
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"

# A declaration may carry options after the name: corvel_add_fuzz(NAME MUTATIONS N).
harnesses() { sed -n 's/^corvel_add_fuzz(\([a-z0-9_]*\)\( [^)]*\)\{0,1\})$/\1/p' fuzz/CMakeLists.txt; }

if [ $# -lt 1 ]; then
  sed -n '2,14s/^# \{0,1\}//p' "$0"
  exit 2
fi
name="$1"
seconds="${2:-60}"
if [ "$name" = list ]; then
  harnesses
  exit 0
fi
if [ "$name" != all ] && ! harnesses | grep -qx "$name"; then
  echo "fuzz.sh: no harness named $name (have: $(harnesses | tr '\n' ' '))" >&2
  exit 2
fi

tools/deps.sh
# clang with its libFuzzer and sanitizer runtimes, from Debian, when missing.
missing=()
for p in clang libclang-rt-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

build="$here/build-fuzz"
out="${FUZZ_OUT:-$build/out}"
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVEL_SANITIZE=ON -DCORVEL_BUILD_SDL=OFF -DCORVEL_BUILD_TESTS=ON -DCORVEL_FUZZ_LIBFUZZER=ON \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
jobs="${FUZZ_JOBS:-4}"

soak() {
  local n="$1"
  cmake --build "$build" -j "$jobs" --target "fuzz_$n" "fuzz_${n}_seeds" >/dev/null
  local dir="$out/$n"
  mkdir -p "$dir/corpus" "$dir/seeds" "$dir/crashes"
  "$build/fuzz/fuzz_${n}_seeds" "$dir/seeds" >/dev/null
  local corpora=("$dir/corpus" "$dir/seeds")
  [ -d "fuzz/$n/regressions" ] && corpora+=("$here/fuzz/$n/regressions")
  echo "fuzz.sh: $n for $seconds s; log $dir/log.txt, crash inputs in $dir/crashes/"
  # New inputs go to the first corpus folder; the seeds and regressions are only read.
  # Crash inputs an earlier soak left are not this soak's findings: only those
  # written after this stamp are.
  local stamp="$dir/.soak-start"
  : >"$stamp"
  local status=0
  # shellcheck disable=SC2086
  ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}" \
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
    nice "$build/fuzz/fuzz_$n" -max_total_time="$seconds" -artifact_prefix="$dir/crashes/" \
      -print_final_stats=1 ${FUZZ_FLAGS:-} "${corpora[@]}" >"$dir/log.txt" 2>&1 || status=$?
  grep -E "^#[0-9]+" "$dir/log.txt" | tail -n 1 || true
  grep -E "ERROR|CHECK FAILED|SUMMARY|stat::number_of_executed_units|Done " "$dir/log.txt" || true
  local found earlier
  found="$(find "$dir/crashes" -type f -newer "$stamp" | wc -l)"
  earlier="$(find "$dir/crashes" -type f ! -newer "$stamp" | wc -l)"
  [ "$earlier" -eq 0 ] || echo "fuzz.sh: $n: $earlier crash input(s) from earlier soaks remain in $dir/crashes/"
  if [ "$status" -ne 0 ] || [ "$found" -gt 0 ]; then
    echo "fuzz.sh: $n found something: see $dir/log.txt and $dir/crashes/" >&2
    return 1
  fi
}

if [ "$name" = all ]; then
  failed=0
  for n in $(harnesses); do
    soak "$n" || failed=1
  done
  exit $failed
fi
soak "$name"
