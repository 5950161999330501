#!/usr/bin/env bash
# Builds the Debian packages (make package) from a copy of the source tree in
# build-package/, with debhelper (debian/), checks them with lintian and
# prints where they are.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-package

# The package version carries the project's version.
project=$(scripts/version.sh)
version=$(dpkg-parsechangelog -S Version)
[[ ${version%-*} == "$project" ]] || {
  echo "crt16: debian/changelog is at $version, the project at $project; add a changelog entry" >&2
  exit 1
}

# dpkg-buildpackage writes its packages beside the source tree and its work
# files inside it, so it builds a copy: what git tracks or would track, as it
# is in the working tree.
rm -rf "$out"
source="$out/crt16-$project"
mkdir -p "$source"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files --cached --others --exclude-standard -z |
    while IFS= read -r -d '' file; do if [[ -e $file ]]; then printf '%s\0' "$file"; fi; done |
    tar --null --files-from=- -cf - | tar -xf - -C "$source"
else
  tar --exclude=./build --exclude='./build-*' -cf - . | tar -xf - -C "$source"
fi

# Every package, the web page's too, built from the source alone, offline.
# The build's test suite runs inside (DEB_BUILD_OPTIONS=nocheck leaves it out).
log=$out/build.log
echo "crt16: building the Debian packages (log in $log)"
if ! (cd "$source" && dpkg-buildpackage -us -uc -b --post-clean) >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "crt16: the package build failed; the whole log is in $log" >&2
  exit 1
fi

changes="$out/crt16_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).changes"
lintian --fail-on error,warning --display-info "$changes"
echo "crt16: packages in $out/:"
for deb in "$out"/*.deb; do echo "  $deb"; done
