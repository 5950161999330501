#!/usr/bin/env bash
# Prints the time every reproducible output of this source carries, in seconds
# since 1970: SOURCE_DATE_EPOCH when set (a Debian package build sets it from
# debian/changelog), else the time of the last commit, else, in an unpacked
# source tarball (make dist sets every file's time to that commit's), the
# time of the top CMakeLists.txt.  With FILE, writes it there instead, unless
# FILE holds it already (so that what depends on FILE is remade only when the
# time moves).
#   scripts/source-date-epoch.sh [FILE]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [[ $# == 1 ]]; then
  epoch=$("$0")
  [[ -f $1 && $(<"$1") == "$epoch" ]] || echo "$epoch" >"$1"
  exit 0
fi
if [[ -n ${SOURCE_DATE_EPOCH:-} ]]; then
  echo "$SOURCE_DATE_EPOCH"
elif git -C "$top" rev-parse --verify -q HEAD >/dev/null 2>&1; then
  git -C "$top" log -1 --format=%ct
else
  stat -c %Y "$top/CMakeLists.txt"
fi
