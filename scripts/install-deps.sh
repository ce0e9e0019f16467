#!/usr/bin/env bash
# Installs the Debian 12 packages that are missing, for running or for testing:
#   scripts/install-deps.sh run     the plugin, server-sim and level-preview (what run-server.sh builds)
#   scripts/install-deps.sh test    those and the tests, benchmarks, fuzzing and checks (the default)
#   scripts/install-deps.sh --list run|test    prints the package names, one a line
set -euo pipefail

run_packages=(cmake ninja-build make g++ pkg-config
              libspdlog-dev libfmt-dev nlohmann-json3-dev libedit-dev libcairo2-dev)
test_packages=(clang libclang-rt-14-dev clang-format-14
               libgtest-dev libgmock-dev libbenchmark-dev valgrind
               g++-mingw-w64-x86-64-posix wine64 googletest locales strace unzip)

usage() {
  echo "usage: scripts/install-deps.sh [--list] [run|test]" >&2
  exit 2
}

list=0
if [ "${1:-}" = "--list" ]; then
  list=1
  shift
fi
case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) usage ;;
esac
[ "$#" -le 1 ] || usage
if ((list)); then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

supported="Supported: Debian 12 (bookworm) with the packages ${packages[*]}."

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  echo "install-deps: no dpkg-query or apt-get here, so nothing is installed; the build needs" \
       "those packages or their equivalents. $supported" >&2
  exit 0
fi
if [ -r /etc/os-release ]; then
  # shellcheck disable=SC1091
  . /etc/os-release
  if [ "${ID:-}" != debian ] || [ "${VERSION_ID:-}" != 12 ]; then
    echo "install-deps: this is ${PRETTY_NAME:-an unknown system}, not Debian 12; trying anyway. $supported" >&2
  fi
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps: cannot install ${missing[*]}: not running as root and sudo is not installed." \
         "Run this script as root, or install sudo and run it as a user allowed to use it." \
         "$supported" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi
if ! "${sudo_cmd[@]}" apt-get update ||
   ! "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"; then
  echo "install-deps: apt-get could not install ${missing[*]} (its messages are above)." \
       "Run this script as root or as a user allowed to use sudo, with Debian's package sources" \
       "reachable. $supported" >&2
  exit 1
fi
