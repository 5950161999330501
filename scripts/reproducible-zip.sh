#!/usr/bin/env bash
# Writes a zip whose bytes depend only on the files' contents: the entries in
# sorted order, each with the time EPOCH (seconds since 1970, or @FILE to
# read it from FILE) in UTC and mode 644, no folder entries and no Unix extra
# fields (owner, exact times), whatever the clock, TZ, umask or folder.
#   scripts/reproducible-zip.sh ZIP EPOCH DIR [--prefix FOLDER/] FILE...
# FILE is a path under DIR; in the zip it is FOLDER/FILE.
set -euo pipefail
[[ $# -ge 4 ]] || { echo "usage: $0 ZIP EPOCH DIR [--prefix FOLDER/] FILE..." >&2; exit 2; }
zip=$1 epoch=$2 dir=$3
shift 3
prefix=""
if [[ $1 == --prefix ]]; then
  prefix=$2
  shift 2
fi
[[ $epoch == @* ]] && epoch=$(<"${epoch#@}")
[[ $epoch =~ ^[0-9]+$ ]] || { echo "reproducible-zip: not a time in seconds: $epoch" >&2; exit 2; }
# Zip keeps times at two-second steps, local time: UTC, and an even second.
epoch=$((epoch / 2 * 2))
case $zip in /*) ;; *) zip=$PWD/$zip ;; esac

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
for file in "$@"; do
  mkdir -p "$stage/$prefix$(dirname "$file")"
  cp "$dir/$file" "$stage/$prefix$file"
  chmod 644 "$stage/$prefix$file"
  touch -h -d "@$epoch" "$stage/$prefix$file"
done
rm -f "$zip.part"
# -X: no extra fields; -D: no folder entries; -@: the names, one a line.
(cd "$stage" && printf '%s\n' "${@/#/$prefix}" | LC_ALL=C sort | TZ=UTC zip -q -X -D "$zip.part" -@)
mv "$zip.part" "$zip"
