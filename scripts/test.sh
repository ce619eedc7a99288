#!/usr/bin/env bash
# Builds the family twice (the build of ./scripts/demo.sh, and a Debug build
# with AddressSanitizer + UndefinedBehaviorSanitizer) with warnings as errors,
# and runs every test in both. Each build is configured once and then only
# rebuilt. The plain build builds everything (benchmarks too, so they keep
# compiling); the sanitizer build only the tests and the programs they run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

# configure DIR ARGS...: configures DIR unless it already has exactly these settings.
configure() {
  local dir=$1; shift
  local stamp="$dir/.vx-configured"
  if [ -f "$dir/build.ninja" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$*" ]; then
    return
  fi
  cmake -S . -B "$dir" -G Ninja "$@"
  echo "$*" > "$stamp"
}

configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

configure build-asan -DCMAKE_BUILD_TYPE=Debug -DVX_SANITIZE=ON -DVX_BENCH=OFF -DVX_WERROR=ON
cmake --build build-asan --target vx_tests -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
