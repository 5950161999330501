#!/usr/bin/env bash
# The manual pages as built: each renders without a warning at 80 columns,
# and its footer names this version and its date.
#   tests/man_pages.sh VERSION DATE PAGE...
set -euo pipefail
version=$1 date=$2
shift 2
command -v man >/dev/null || { echo "skipped: man is not installed (man-db)"; exit 77; }
# man's sandbox for its formatters refuses what a preloaded library may do
# (libfaketime's shared memory, when a reproducibility check moves the
# clock); these are our own pages.
export MAN_DISABLE_SECCOMP=1
status=0
for page in "$@"; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || { echo "$page: $warnings" >&2; status=1; }
  footer=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | tail -n 1)
  [[ $footer == *"crt16 $version"*"$date"* ]] || { echo "$page: footer \"$footer\", not crt16 $version of $date" >&2; status=1; }
done
[[ $status == 0 ]] && echo "man_pages: $# pages, crt16 $version of $date, no warnings"
exit "$status"
