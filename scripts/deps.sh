#!/usr/bin/env bash
# Makes sure the Debian packages a task needs are installed, and installs the
# missing ones with apt-get (through sudo when not root).
#   scripts/deps.sh build|test|bench|package|ci
set -euo pipefail

build=(cmake make g++ pkg-config libpng-dev zlib1g-dev libxcb1-dev libxcb-shm0-dev libxcb-randr0-dev
  libx11-dev libsdl2-dev libchafa-dev libglib2.0-dev)
test=("${build[@]}" googletest libgtest-dev xvfb xauth xdotool x11-apps x11-utils xterm tmux screen locales
  libgl1-mesa-dri libegl-mesa0)
bench=("${build[@]}" libxcb-damage0-dev libbenchmark-dev hyperfine xvfb xauth)
# What debian/control's Build-Depends name, and the tools that build and
# check the packages.
package=("${build[@]}" libgtest-dev debhelper dpkg-dev lintian)
# The installed-package check (scripts/package-check.sh, debian/tests).
package_check=("${package[@]}" autopkgtest man-db python3 x11-apps xdotool xvfb)
ci=("${test[@]}" "${bench[@]}" "${package_check[@]}" clang libclang-rt-14-dev clang-tidy clang-format
  cppcheck)

case "${1:-build}" in
  build) wanted=("${build[@]}") ;;
  test) wanted=("${test[@]}") ;;
  bench) wanted=("${bench[@]}") ;;
  package) wanted=("${package[@]}") ;;
  ci) wanted=("${ci[@]}") ;;
  *) echo "usage: $0 build|test|bench|package|ci" >&2; exit 2 ;;
esac

missing=()
for package in $(printf '%s\n' "${wanted[@]}" | sort -u); do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "crt16: installing missing Debian packages: ${missing[*]}" >&2
if [[ $(id -u) -eq 0 ]]; then
  sudo=()
elif command -v sudo >/dev/null; then
  sudo=(sudo)
else
  echo "crt16: not root and no sudo; install them with: apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
