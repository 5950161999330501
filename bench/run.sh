#!/usr/bin/env bash
# Whole-process timings side by side with the least programs; the window
# case runs under a private Xvfb when one is installed.
#   bench/run.sh [BUILD_DIR] [compare.py options]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
args=(--bin "$build/bin" --baselines "$build/bench/baselines" "$@")
if command -v Xvfb >/dev/null && [[ -x $build/bench/baselines/least_window ]]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$root/bench/compare.py" "${args[@]}" --window
fi
exec "$root/bench/compare.py" "${args[@]}"
