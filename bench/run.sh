#!/usr/bin/env bash
# Whole-process timings side by side with the least programs; the window
# cases run under a private Xvfb when one is installed.
#   bench/run.sh [BUILD_DIR] [compare.py options]
# The server does not reset when its last client goes (-noreset), as a
# desktop, which always has clients, does not: a reset would be paid by
# whichever client comes next.  At 1024x768 rootplot's window is 640x480,
# as the least programs' windows are.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
args=(--bin "$build/bin" --baselines "$build/bench/baselines" "$@")
if command -v Xvfb >/dev/null && [[ -x $build/bench/baselines/first_picture ]]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$root/bench/compare.py" "${args[@]}" --window
fi
exec "$root/bench/compare.py" "${args[@]}"
