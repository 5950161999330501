#!/bin/sh
# Runs a Windows program under wine, in a wine prefix of its own:
#   scripts/wine-run.sh PREFIX PROGRAM.exe [ARGUMENT...]
# The Windows build runs its build-time tools this way, and the tests their
# programs.  The prefix is made on first use (about 6 s).  The wineserver
# and wine's own services are started first with their standard streams on
# /dev/null: started by the program's run they would keep its output open
# after it ended, and whoever reads that output (make, a test) would wait
# for them.  A wineserver started here stays 30 s after the last program
# ends.
set -eu
prefix=$1
shift
mkdir -p "$prefix"
WINEPREFIX=$(cd "$prefix" && pwd)
export WINEPREFIX
# Debian's wrapper would otherwise point at the missing 32-bit wine on
# every run.
export WINEDEBUG=-all
# One program at a time sets the prefix up (a parallel build runs several).
exec 9>"$WINEPREFIX/.crt16-lock"
flock 9
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i </dev/null >/dev/null 2>&1 || true
  # The wineserver wineboot started ends a few seconds after it; the one
  # started below stays longer.
  wineserver -w </dev/null >/dev/null 2>&1 || true
fi
# Nothing happens when one is running already.
wineserver -p30 </dev/null >/dev/null 2>&1 || true
# The prefix is made and its server is up: the server itself keeps the
# programs that start together in it apart.  Held any longer, the lock
# would queue each run behind the start of every other one of a parallel
# suite, its time growing with their number.
flock -u 9
exec 9>&-
# Starts wine's services when they are not up; quick when they are.  Run
# each time, so that a wineserver that was just ending is not relied on.
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
exec wine "$@"
