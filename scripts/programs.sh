#!/bin/sh
# Prints the programs on one line, between spaces, as CRT16_PROGRAMS in the
# top CMakeLists.txt lists them: for what reads that list outside CMake (the
# Makefile, CI's checks, the package's tests).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
programs=$(sed -n 's/^set(CRT16_PROGRAMS \([a-z0-9_ -]*\))$/\1/p' "$root/CMakeLists.txt")
if [ -z "$programs" ]; then
  echo "programs.sh: no line set(CRT16_PROGRAMS ...) in $root/CMakeLists.txt" >&2
  exit 1
fi
echo "$programs"
