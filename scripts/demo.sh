#!/usr/bin/env bash
# Installs what the programs need (Debian packages), builds the family and
# starts the menu on the demo data in demo/ (made on first use, kept with the
# user's changes afterwards; delete demo/ to start again).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/setup.sh

vx_install_missing demo.sh "${VX_DEMO_PACKAGES[@]}"
vx_configure build "${VX_BUILD_SETTINGS[@]}" >/dev/null
cmake --build build --target vx_executables
"$root/build/bin/mkdemo" demo
cd demo
exec "$root/build/bin/vxmain"
