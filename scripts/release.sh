#!/usr/bin/env bash
# make release, after make dist, windows, web and package have run: gathers
# into build/release/ what a release hands out, with SHA256SUMS for
# `sha256sum -c`:
#   crt16-VERSION.tar.gz          the source (make dist)
#   crt16-windows-VERSION.zip     the Windows programs (make windows)
#   crt16-web-VERSION.zip         the web site, in a folder crt16-web-VERSION/
#   *.deb                         the Debian packages (make package)
#   scripts/release.sh BINARY_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
binary_dir=${1:-build}
fail() { echo "make release: $*" >&2; exit 1; }
version=$(scripts/version.sh)
[[ $(scripts/version.sh HEAD) == "$version" ]] || fail "the version in CMakeLists.txt is not committed"
[[ -z $(git status --porcelain --untracked-files=no) ]] ||
  fail "files differ from the last commit: a release is made of committed source (git status)"

out=build/release
rm -rf "$out"
mkdir -p "$out"
take() { [[ -f $1 ]] || fail "no $1 ($2)"; cp "$1" "$out/"; }
take "build/dist/crt16-$version.tar.gz" "make dist"
take "$binary_dir/windows/crt16-windows-$version.zip" "make windows"

site=$binary_dir/web
[[ -f $site/index.html ]] || fail "no site in $site (make web)"
mapfile -t site_files < <(cd "$site" && find . -type f -printf '%P\n' | LC_ALL=C sort)
scripts/reproducible-zip.sh "$out/crt16-web-$version.zip" "$(scripts/source-date-epoch.sh)" "$site" \
  --prefix "crt16-web-$version/" "${site_files[@]}"

shopt -s nullglob
debs=(build-package/*_"$version"-*.deb)
[[ ${#debs[@]} -gt 0 ]] || fail "no Debian packages of $version in build-package/ (make package)"
for deb in "${debs[@]}"; do take "$deb" "make package"; done

(cd "$out" && LC_ALL=C sha256sum -- *.tar.gz *.zip *.deb >SHA256SUMS && sha256sum --quiet -c SHA256SUMS)
echo "crt16: release $version in $out/:"
sed 's/^/  /' "$out/SHA256SUMS"
