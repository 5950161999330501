#!/usr/bin/env bash
# make dist: the source as last committed, build/dist/crt16-VERSION.tar.gz,
# the same bytes wherever and whenever it is made from the same commit:
# git archive lists the files sorted, each with the commit's time, owner 0
# and a mode from git's, and gzip -n records no name or time of its own.
# What is not committed is not in it (a note says so).
set -euo pipefail
cd "$(dirname "$0")/.."
git rev-parse --verify -q HEAD >/dev/null || { echo "make dist: needs a git checkout with a commit" >&2; exit 1; }
version=$(scripts/version.sh HEAD)
out=build/dist
tarball=$out/crt16-$version.tar.gz
mkdir -p "$out"
git -c tar.umask=022 archive --format=tar --prefix="crt16-$version/" HEAD | gzip -n -9 >"$tarball.part"
mv "$tarball.part" "$tarball"
if [[ -n $(git status --porcelain --untracked-files=no) ]]; then
  echo "make dist: note: changes not committed are not in the tarball" >&2
fi
echo "crt16: $tarball ($(git rev-parse --short HEAD))"
