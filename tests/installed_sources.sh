#!/usr/bin/env bash
# The programs' sources as installed: the core install component, put into
# a scratch DESTDIR, holds each program's own file in the examples folder,
# the same bytes as the tree's, and each program's manual page names it.
#   tests/installed_sources.sh BUILD_DIR SOURCE_DIR EXAMPLES_PATH MAN_DIR PROGRAM...
set -euo pipefail
build=$1 source=$2 examples=$3 mandir=$4
shift 4
command -v man >/dev/null || { echo "skipped: man is not installed (man-db)"; exit 77; }
export MAN_DISABLE_SECCOMP=1
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR=$dest cmake --install "$build" --component core >/dev/null
status=0
for program in "$@"; do
  copy=$dest$examples/$program.cpp
  if ! cmp -s "$source/$program/$program.cpp" "$copy"; then
    echo "$copy is not $source/$program/$program.cpp: $(cmp "$source/$program/$program.cpp" "$copy" 2>&1)" >&2
    status=1
  fi
  page=$dest$mandir/man1/$program.1
  if ! LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | grep -qF "$examples/$program.cpp"; then
    echo "$page does not name $examples/$program.cpp" >&2
    status=1
  fi
done
for file in "$dest$examples"/*; do
  name=${file##*/}
  [[ " ${*/%/.cpp} " == *" $name "* ]] || { echo "$examples holds more: $name" >&2; status=1; }
done
[[ $status == 0 ]] && echo "installed_sources: $# sources in $examples, each the tree's and named by its page"
exit "$status"
