#!/usr/bin/env bash
# CI only: builds the Debian package, installs it, runs each program from a
# directory without a driver file, and removes the package again.  Never run
# this on a machine you care about: it installs into /usr as root.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ ${CI:-} == true ]] || { echo "package-check.sh installs into /usr; it runs in CI only" >&2; exit 2; }

# Each manual page renders without a warning.
for page in man/*.[17]; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || { echo "$page: $warnings" >&2; exit 1; }
done

make package
deb=$(ls -t build-package/crt16_*.deb | head -n 1)
dpkg-deb --field "$deb" Package Version Depends
apt-get install -y -qq "./$deb" </dev/null
trap 'apt-get remove -y -qq crt16 </dev/null >/dev/null || true' EXIT

empty=$(mktemp -d)
cd "$empty"
for program in extremaswap arrayflip signsplit; do
  out=$("/usr/bin/$program" </dev/null)
  grep -q "Нажмите любую клавишу" <<<"$out" || { echo "$program printed: $out" >&2; exit 1; }
  echo "$program: ok"
done
CRT16_DISPLAY=png:"$empty/screen.png" /usr/bin/rootplot </dev/null
[[ $(head -c 8 "$empty/screen.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
  { echo "rootplot wrote no PNG" >&2; exit 1; }
echo "rootplot: ok"
for page in extremaswap arrayflip signsplit rootplot; do
  man -w "$page" >/dev/null
done
echo "manual pages: ok"
