#!/usr/bin/env bash
# CI only: builds the Debian packages (make package, lintian included) and
# checks them installed on this machine, with autopkgtest's null runner and
# the tests in debian/tests: first the core package alone, then with the
# window package and the web page's.  Then removes them
# and checks that nothing of theirs is left.  Never run this on a machine
# you care about: it installs into /usr as root.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ ${CI:-} == true ]] || { echo "package-check.sh installs into /usr; it runs in CI only" >&2; exit 2; }
[[ $(id -u) == 0 ]] || { echo "package-check.sh installs packages; run it as root" >&2; exit 2; }
out=build-package
fail() { echo "package-check: $*" >&2; exit 1; }
installed() { [[ $(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null) == installed ]]; }
# Purged: dpkg knows nothing of it, or only that it is not installed.
purged() { [[ $(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null) =~ ^(not-installed)?$ ]]; }

# The test suite has run twice already in this CI run, plain and under the
# sanitizers; the package build leaves it out here so that CI runs it once
# more only where it adds something (make package alone still runs it).
DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }nocheck" make package
version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
core=$out/crt16_${version}_$arch.deb
window=$out/crt16-window_${version}_$arch.deb
web=$out/crt16-web_${version}_all.deb
debs=("$core" "$window" "$web")
packages=(crt16 crt16-window crt16-web)
for deb in "${debs[@]}"; do
  dpkg-deb --field "$deb" Package Version Architecture Depends Recommends
  echo
done

# What each package depends on follows from what it links: the core package
# pulls in no desktop library.
core_depends=$(dpkg-deb --field "$core" Depends)
if grep -E -o 'lib(sdl|x11|xcb|gl|egl|wayland)[^ ,]*' <<<"$core_depends"; then
  fail "crt16 depends on a desktop library: $core_depends"
fi
grep -q "crt16 (= $version)" <<<"$(dpkg-deb --field "$window" Depends)" ||
  fail "crt16-window does not depend on crt16 of its own version"
# The Wayland display is in the window package, with the libraries it links.
window_depends=$(dpkg-deb --field "$window" Depends)
for library in libwayland-client0 libxkbcommon0 libdecor-0-0; do
  grep -q "$library" <<<"$window_depends" || fail "crt16-window does not depend on $library: $window_depends"
done
# The listing is read whole first: grep -q stops at the first match, and
# under pipefail the writer's broken pipe would count as a failure.
window_contents=$(dpkg-deb --contents "$window")
grep -q '/crt16/crt16-wayland\.so$' <<<"$window_contents" ||
  fail "crt16-window holds no crt16-wayland.so"

for package in "${packages[@]}"; do
  ! installed "$package" || fail "$package is installed already; remove it first"
done
# dpkg, not apt: apt refuses the whole list when it knows one of them not
# (autopkgtest's repository of the built packages is gone by then).
purge() { dpkg --purge "${packages[@]}" </dev/null >/dev/null 2>&1; }
trap 'purge || true' EXIT

# autopkgtest RESULTS TEST...: runs the named tests of debian/tests on this
# machine, installing what each test depends on from the packages built.
autopkgtest_run() {
  local results=$1
  shift
  local names=()
  for test in "$@"; do names+=(--test-name="$test"); done
  if ! autopkgtest -q -o "$results" "${names[@]}" "${debs[@]}" "./$out/crt16-${version%-*}/" -- null \
    </dev/null >"$results.out" 2>&1; then
    cat "$results/log" >&2 || cat "$results.out" >&2
    fail "autopkgtest failed (logs in $results and $results.out)"
  fi
  for test in "$@"; do cat "$results/$test-stdout"; done
  cat "$results/summary"
}

echo "== the core package alone"
autopkgtest_run "$out/autopkgtest-core" programs
installed crt16 || fail "autopkgtest did not install crt16"
! installed crt16-window || fail "installing crt16 brought crt16-window along"

echo "== with the window package and the web page"
autopkgtest_run "$out/autopkgtest-window" window web
installed crt16-window || fail "autopkgtest did not install crt16-window"

# Removed and purged, the packages leave nothing: every file they listed is
# gone, and every directory too unless another package still owns it.
listed=$(dpkg -L "${packages[@]}" | LC_ALL=C sort -u)
purge || fail "dpkg could not purge ${packages[*]}"
for package in "${packages[@]}"; do
  purged "$package" || fail "$package is not purged: $(dpkg-query -W -f='${db:Status-Status}' "$package")"
done
left=()
while IFS= read -r path; do
  [[ $path == /. || ( ! -e $path && ! -L $path ) ]] && continue
  if [[ -d $path && ! -L $path ]] && dpkg-query -S "$path" >/dev/null 2>&1; then continue; fi
  left+=("$path")
done <<<"$listed"
[[ ${#left[@]} == 0 ]] || fail "left behind after purging: ${left[*]}"
echo "removed: $(wc -l <<<"$listed") paths listed, none left behind"
