#!/usr/bin/env bash
# Builds with a CMake build preset and says what it does on one line that
# counts up (on a terminal), not a line a step: the build's own lines of
# progress are folded into it, and all else the build prints (a compiler's
# warning or error, a tool's complaint) passes through whole.  A build that
# did something ends on one line saying so; one with nothing to do is silent.
#   scripts/build.sh PRESET WHAT [cmake --build arguments...]
set -euo pipefail
preset=$1
what=$2
shift 2
tty=0
[[ -t 2 ]] && tty=1
cmake --build --preset "$preset" "$@" -- --no-print-directory 2>&1 |
  awk -v tty="$tty" -v what="$what" '
    # "[ 45%] Building CXX object ...", "[ 46%] Linking ...": a step.
    /^\[ *[0-9]+%\] / {
      steps++
      percent = $0
      sub(/^\[ */, "", percent)
      sub(/%.*/, "", percent)
      if (tty) { printf "\rcrt16: building %s: %3d%%", what, percent > "/dev/stderr"; fflush("/dev/stderr") }
      next
    }
    /^Consolidate compiler generated dependencies of target / { next }
    {
      if (tty && steps) printf "\r\033[K" > "/dev/stderr"
      print
      fflush()
    }
    END {
      if (!steps) exit
      if (tty) printf "\r\033[K" > "/dev/stderr"
      printf "crt16: built %s (%d steps)\n", what, steps > "/dev/stderr"
    }'
