#!/usr/bin/env bash
# The shared libraries the programs and display modules name for the dynamic
# loader (their NEEDED entries), for the build tree and the installed
# package alike: the array programs and rootplot need the C library alone
# (libc, libm and the loader; rootplot's linked-in displays open their own
# libraries, libpng, only when they draw), and no module needs the shared
# C++ runtime, whose loading and relocation would cost more than the array
# programs' whole run.
#   tests/needed.sh PROGRAM_DIR [MODULE...]
set -euo pipefail
programs=$1
shift
status=0
needed() { readelf -dW "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
# Every program of the build (CRT16_PROGRAMS).
names=$("$(dirname "$0")/../scripts/programs.sh")
for program in $names; do
  file=$programs/$program
  if [[ ! -f $file ]]; then
    echo "needed: no $file" >&2
    status=1
    continue
  fi
  libraries=$(needed "$file")
  [[ -n $libraries ]] || { echo "needed: $file names no library: not a dynamic program?" >&2; status=1; }
  for library in $libraries; do
    case $library in
      libc.so.* | libm.so.* | ld-linux*.so.*) ;;
      *) echo "needed: $file needs $library" >&2; status=1 ;;
    esac
  done
done
for module in "$@"; do
  for library in $(needed "$module"); do
    case $library in
      libstdc++.so.* | libgcc_s.so.*) echo "needed: $module needs $library" >&2; status=1 ;;
    esac
  done
done
[[ $status == 0 ]] && echo "needed: $programs: the C library alone; ${#@} modules without the C++ runtime"
exit "$status"
