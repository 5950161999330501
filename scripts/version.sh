#!/usr/bin/env bash
# Prints the project's version, set in the top CMakeLists.txt's project():
# the working tree's, or that of the commit REV names.
#   scripts/version.sh [REV]
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $# == 1 ]]; then
  lists=$(git show "$1:CMakeLists.txt")
else
  lists=$(<CMakeLists.txt)
fi
version=$(sed -n 's/^project(crt16 VERSION \([0-9][0-9.]*\) .*/\1/p' <<<"$lists")
[[ -n $version ]] || { echo "version.sh: no project(crt16 VERSION ...) in CMakeLists.txt" >&2; exit 1; }
echo "$version"
