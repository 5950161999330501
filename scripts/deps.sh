#!/usr/bin/env bash
# Makes sure the Debian packages a task needs are installed, and installs the
# missing ones with apt-get (through sudo when not root).  For the browser
# build it also installs web/'s node modules from its lock file (npm ci).
# It says in a few lines what it installs and how much it downloads; apt's,
# dpkg's and npm's own output goes to build/setup.log, which a failure names.
#   scripts/deps.sh build|web|test|bench|package|windows|ci
set -euo pipefail
cd "$(dirname "$0")/.."

build=(cmake make g++ binutils pkg-config libpng-dev zlib1g-dev libxcb1-dev libxcb-shm0-dev libxcb-randr0-dev
  libxcb-icccm4-dev libxau-dev x11proto-dev libx11-dev libsdl2-dev libchafa-dev libglib2.0-dev libwayland-dev
  libwayland-bin wayland-protocols libxkbcommon-dev libdecor-0-dev)
# The browser build (brotli compresses the site), its browser and the server of `make serve`.
web=(cmake make emscripten esbuild brotli nodejs chromium python3)
# The Windows build (mingw-w64's compiler, statically linked), wine for its
# build-time tools and the Windows suite, zip for the zip and unzip to read it back.
windows=(cmake make g++-mingw-w64-x86-64-posix wine wine64 zip unzip)
# Every suite: the Windows build and its suite under wine included.  A
# terminal under Xvfb needs xfonts-base to draw block characters; kitty's
# parser checks the terminal display's bytes; GNOME's and KDE's compositors
# (mutter, kwin with its Breeze title bars) are the desktops the Wayland
# display is tried on besides weston.
test=("${build[@]}" "${web[@]}" "${windows[@]}" googletest libgtest-dev xvfb xauth xdotool x11-apps x11-utils
  xterm xfonts-base kitty tmux openbox xfwm4 dbus-daemon screen locales libgl1-mesa-dri libegl-mesa0 faketime weston
  libdecor-0-plugin-1-cairo strace mutter kwin-wayland breeze)
bench=("${build[@]}" "${web[@]}" libxcb-damage0-dev libbenchmark-dev hyperfine xvfb xauth weston libsixel-bin chafa
  libdecor-0-plugin-1-cairo)
# What debian/control's Build-Depends name, and the tools that build and
# check the packages.
package=("${build[@]}" libgtest-dev python3 emscripten esbuild brotli nodejs debhelper dpkg-dev lintian)
# The installed-package check (scripts/package-check.sh, debian/tests).
package_check=("${package[@]}" autopkgtest binutils man-db python3 x11-apps xdotool xvfb weston
  libdecor-0-plugin-1-cairo)
ci=("${test[@]}" "${bench[@]}" "${package_check[@]}" "${windows[@]}" clang libclang-rt-14-dev clang-tidy
  clang-format cppcheck debootstrap)

task=${1:-build}
case "$task" in
  build) wanted=("${build[@]}") ;;
  web) wanted=("${web[@]}") ;;
  test) wanted=("${test[@]}") ;;
  bench) wanted=("${bench[@]}") ;;
  package) wanted=("${package[@]}") ;;
  windows) wanted=("${windows[@]}") ;;
  ci) wanted=("${ci[@]}") ;;
  *) echo "usage: $0 build|web|test|bench|package|windows|ci" >&2; exit 2 ;;
esac

log=build/setup.log
mkdir -p build

# Runs a command with its output in the log; on failure says so, with the
# log's last lines, and stops.
logged() {
  printf '\n$ %s\n' "$*" >>"$log"
  if ! "$@" >>"$log" 2>&1 </dev/null; then
    echo "crt16: set-up failed: $* (its output: $log; the end of it below)" >&2
    tail -n 15 "$log" >&2
    exit 1
  fi
}

# web/'s node modules (the terminal widget, and puppeteer-core for the
# browser suite), as the lock file pins them; again only when the lock file
# changed since.
node_modules() {
  case "$task" in web | test | bench | ci) ;; *) return 0 ;; esac
  [[ web/node_modules/.package-lock.json -nt web/package-lock.json ]] && return 0
  local count
  count=$(grep -c '^    "node_modules/' web/package-lock.json || true)
  echo "crt16: installing web/'s $count node modules from web/package-lock.json (npm ci; output in $log)" >&2
  logged env -C web npm ci --no-audit --no-fund --loglevel=error
}

missing=()
for package in $(printf '%s\n' "${wanted[@]}" | sort -u); do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
# npm comes with nodejs from some sources and apart from it in Debian.
case "$task" in web | test | bench | ci) command -v npm >/dev/null || missing+=(npm) ;; esac
if [[ ${#missing[@]} -eq 0 ]]; then
  node_modules
  exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
  sudo=()
elif command -v sudo >/dev/null; then
  sudo=(sudo)
else
  echo "crt16: not root and no sudo; install them with: apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
echo "crt16: $task needs ${#missing[@]} Debian packages that are not installed: ${missing[*]}" >&2
echo "crt16: reading Debian's package lists (apt-get update; output in $log)" >&2
logged "${sudo[@]}" apt-get update
# What apt would fetch, with its dependencies: one line a file, its size
# third.
read -r files bytes < <("${sudo[@]}" apt-get install --print-uris -qq --no-install-recommends "${missing[@]}" \
  </dev/null 2>>"$log" | awk '{ n++; s += $3 } END { printf "%d %d\n", n, s }')
echo "crt16: installing them and what they need: $files packages, $((bytes / 1000000)) MB to download" >&2
logged "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
echo "crt16: the Debian packages are installed" >&2
node_modules
