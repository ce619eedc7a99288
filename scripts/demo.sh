#!/usr/bin/env bash
# Builds the family and starts the menu on the demo data in demo/ (made on
# first use, kept with the user's changes afterwards).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# The same build (directory and type) as the test command's.
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target vx_executables
"$root/build/bin/mkdemo" demo
cd demo
exec "$root/build/bin/vxmain"
