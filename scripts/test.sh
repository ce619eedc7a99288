#!/usr/bin/env bash
# Installs what the tests need (Debian packages), builds the family with its
# tests and benchmarks in build/ (the demo's build: same settings, so after
# the demo only the tests are compiled) and runs every test there, each
# benchmark once briefly included; then builds the tests in a Debug build
# with AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/) and runs
# them there, except those that only drive the programs from outside.
# A compiler warning fails the command in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)

vx_install_missing test.sh "${VX_TEST_PACKAGES[@]}"

vx_configure build "${VX_BUILD_SETTINGS[@]}"
# A build/ configured before the test libraries were installed looks again.
if [ "$(vx_cache_says build VX_TESTS_BUILT)" != ON ] || [ "$(vx_cache_says build VX_BENCH_BUILT)" != ON ]; then
  vx_configure build again "${VX_BUILD_SETTINGS[@]}"
fi
if [ "$(vx_cache_says build VX_TESTS_BUILT)" != ON ] || [ "$(vx_cache_says build VX_BENCH_BUILT)" != ON ]; then
  echo "test.sh: the tests need GoogleTest, GMock and Google Benchmark, which CMake did not find" >&2
  exit 2
fi
cmake --build build -j "$jobs"
# Warnings are errors here: any compile that printed one fails the command
# until its source is mended (the warning stays recorded while its object is
# up to date, so a second run fails as well).
# Only objects still in the build count (a deleted source leaves its object).
warned=()
while IFS= read -r w; do
  obj=${w#build/}
  obj=${obj%.warnings}
  if ninja -C build -t query "$obj" >/dev/null 2>&1; then warned+=("$w"); fi
done < <(find build -name '*.warnings' -print)
if [ ${#warned[@]} -gt 0 ]; then
  cat "${warned[@]}" >&2
  echo "test.sh: the build printed the warnings above (warnings are errors here)" >&2
  exit 1
fi
ctest --test-dir build --output-on-failure -j "$jobs"

vx_configure build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVX_SANITIZE=ON -DVX_BENCH=OFF -DVX_WERROR=ON
cmake --build build-asan --target vx_tests -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --label-exclude external
