#!/usr/bin/env bash
# The shared libraries the programs and display modules name for the dynamic
# loader (their NEEDED entries).
#   static  the build tree, which links its share of the C++ runtime in: the
#           programs need the C library alone (libc, libm and the loader;
#           rootplot's linked-in displays open their own libraries, libpng,
#           only when they draw), and no module needs the shared C++
#           runtime, whose loading and relocation would cost more than the
#           array programs' whole run;
#   shared  the Debian packages, which link the shared C++ runtime as Debian
#           does, so that its fixes reach them: every program and module
#           needs libstdc++.so.6, and the programs nothing beyond it, libgcc_s
#           and the C library.
#   tests/needed.sh static|shared PROGRAM_DIR [MODULE...]
set -euo pipefail
mode=$1 programs=$2
shift 2
[[ $mode == static || $mode == shared ]] || { echo "usage: $0 static|shared PROGRAM_DIR [MODULE...]" >&2; exit 2; }
status=0
# The NEEDED entries of a file, on one line.
needed() { readelf -dW "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' '; }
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
    case $mode:$library in
      *:libc.so.* | *:libm.so.* | *:ld-linux*.so.*) ;;
      shared:libstdc++.so.6 | shared:libgcc_s.so.1) ;;
      *) echo "needed: $file needs $library" >&2; status=1 ;;
    esac
  done
  if [[ $mode == shared && " $libraries " != *" libstdc++.so.6 "* ]]; then
    echo "needed: $file does not use the shared C++ runtime (no libstdc++.so.6)" >&2
    status=1
  fi
done
for module in "$@"; do
  libraries=$(needed "$module")
  case $mode in
    static)
      for library in $libraries; do
        case $library in
          libstdc++.so.* | libgcc_s.so.*) echo "needed: $module needs $library" >&2; status=1 ;;
        esac
      done
      ;;
    shared)
      [[ " $libraries " == *" libstdc++.so.6 "* ]] ||
        { echo "needed: $module does not use the shared C++ runtime (no libstdc++.so.6)" >&2; status=1; }
      ;;
  esac
done
if [[ $status == 0 ]]; then
  case $mode in
    static) echo "needed: $programs: the C library alone; ${#@} modules without the C++ runtime" ;;
    shared) echo "needed: $programs: the shared C++ runtime and the C library; ${#@} modules with libstdc++.so.6" ;;
  esac
fi
exit "$status"
