#!/usr/bin/env bash
# Builds the Debian packages (make package) from a copy of the source tree in
# build-package/, with debhelper (debian/), checks them with lintian and
# prints where they are.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-package

# The package version carries the project's version.
project=$(sed -n 's/^project(crt16 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
version=$(dpkg-parsechangelog -S Version)
[[ ${version%-*} == "$project" ]] || {
  echo "package: debian/changelog is at $version, the project at $project; add a changelog entry" >&2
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
    while IFS= read -r -d '' file; do [[ -e $file ]] && printf '%s\0' "$file"; done |
    tar --null --files-from=- -cf - | tar -xf - -C "$source"
else
  tar --exclude=./build --exclude='./build-*' -cf - . | tar -xf - -C "$source"
fi

(cd "$source" && dpkg-buildpackage -us -uc -b --post-clean)

changes="$out/crt16_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).changes"
lintian --fail-on error,warning --display-info "$changes"
echo "crt16: packages in $out/:"
ls -1 "$out"/*.deb | sed 's/^/  /'
