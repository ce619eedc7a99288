#!/usr/bin/env bash
# Runs every fuzz target (tests/fuzz/fuzz_*.cpp), or the targets named, with
# libFuzzer for SECONDS seconds each (default 60), with AddressSanitizer and
# UndefinedBehaviorSanitizer.
#
# Each target starts from its seed corpus in tests/fuzz/corpus/NAME/ and keeps
# what it learns in build-fuzz/corpus/NAME/. An input that breaks a property
# or a sanitizer is saved in build-fuzz/findings/NAME/; once the fault is
# mended, copy that input into tests/fuzz/corpus/NAME/ so that the replay test
# (fuzz_NAME_replay, run by scripts/test.sh) keeps it mended.
#
# Needs clang and libFuzzer (Debian: apt-get install clang libclang-rt-dev).
# Exit status: 0 nothing found, 1 something found, 2 cannot run.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS [TARGET...]]" >&2
  exit 2
fi
shift || true
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz.sh: clang++ is missing (Debian: apt-get install clang libclang-rt-dev)" >&2
  exit 2
fi
jobs=$(nproc 2>/dev/null || echo 2)

targets=()
if [ $# -gt 0 ]; then
  for t in "$@"; do
    t=fuzz_${t#fuzz_}
    if [ ! -f "tests/fuzz/$t.cpp" ]; then
      echo "fuzz.sh: no fuzz target $t (see tests/fuzz/)" >&2
      exit 2
    fi
    targets+=("$t")
  done
else
  for src in tests/fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$src" .cpp)")
  done
fi

cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVX_FUZZ=ON -DVX_TESTS=OFF -DVX_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target "${targets[@]}"

found=0
for t in "${targets[@]}"; do
  # Absolute paths: some targets work in a scratch directory of their own.
  work=$PWD/build-fuzz/corpus/$t
  findings=$PWD/build-fuzz/findings/$t
  mkdir -p "$work" "$findings"
  log=build-fuzz/$t.log
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     "build-fuzz/bin/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
       -artifact_prefix="$findings/" "$work" "$PWD/tests/fuzz/corpus/$t" >"$log" 2>&1; then
    runs=$(grep -o 'Done [0-9]* runs' "$log" | tail -1 || true)
    echo "$t: nothing found in ${seconds} s (${runs:-no run count})"
  else
    echo "$t: FOUND A PROBLEM: see $log; the input is in build-fuzz/findings/$t/"
    found=1
  fi
done
exit "$found"
