# Shared by scripts/demo.sh, scripts/test.sh and .ci/run (sourced, bash): the
# Debian packages each needs, their installation, and the one configuration
# of build/ that the demo and the test command share.

# What the programs need to build and run.
VX_DEMO_PACKAGES=(cmake ninja-build g++ pkg-config libncurses-dev)
# The test command adds the test and benchmark libraries, tmux (the tests
# drive the menu in it) and the extra terminal descriptions (direct colour).
VX_TEST_PACKAGES=("${VX_DEMO_PACKAGES[@]}" libgtest-dev libgmock-dev libbenchmark-dev tmux ncurses-term)

# vx_install_missing NAME PACKAGE...: installs the packages that are not
# installed: as root with apt-get, otherwise through sudo when it exists;
# without either it prints the apt-get line and exits with status 2.
vx_install_missing() {
  local who=$1; shift
  local missing=() pkg
  for pkg in "$@"; do
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null)" = installed ] || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if ! command -v apt-get >/dev/null 2>&1; then
    echo "$who: needs these Debian packages, and this system has no apt-get: ${missing[*]}" >&2
    exit 2
  fi
  local run=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "$who: some packages are missing; as root, run:" >&2
      echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
      exit 2
    fi
    run=(sudo)
  fi
  echo "$who: installing ${missing[*]}" >&2
  "${run[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q >&2
  "${run[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
}

# The configuration of build/ (the same for the demo and the test command,
# so neither recompiles what the other built). Warnings do not stop this
# build; each compile's warnings are kept beside its object and the test
# command fails while any is left (see scripts/cxx-watch).
VX_BUILD_SETTINGS=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_WERROR=OFF -DVX_WARNING_LOG=ON
                   -DVX_SANITIZE=OFF -DVX_TESTS=ON -DVX_BENCH=ON -DVX_FUZZ=OFF)

# vx_configure DIR [again] SETTING...: configures DIR unless it was already
# configured with exactly these settings (a stamp file remembers them);
# "again" configures anyway (to look for libraries installed since).
vx_configure() {
  local dir=$1; shift
  local force=0
  if [ "${1:-}" = again ]; then force=1; shift; fi
  local stamp="$dir/.vx-configured"
  if [ $force -eq 0 ] && [ -f "$dir/build.ninja" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$*" ]; then
    return 0
  fi
  rm -f "$stamp"
  cmake -S . -B "$dir" "$@"
  echo "$*" > "$stamp"
}

# vx_cache_says DIR NAME: the value of an entry of DIR's CMake cache.
vx_cache_says() {
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt" 2>/dev/null
}
