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
args=(--bin "$build/bin" --baselines "$build/bench/baselines"
  --text-programs "$build/bench/text_programs.txt" "$@")
# The packaged programs beside the built ones, when make package has made
# the core package: unpacked into a folder of their own.
debs=("$root"/build-package/crt16_*.deb)
deb=${debs[0]}
if [[ -f $deb ]]; then
  packaged=$(mktemp -d)
  trap 'rm -rf "$packaged"' EXIT
  dpkg-deb -x "$deb" "$packaged"
  args+=(--packaged "$packaged/usr/bin")
  echo "crt16: the packaged programs from $deb" >&2
fi
if command -v Xvfb >/dev/null && [[ -x $build/bench/baselines/first_picture ]]; then
  # The Wayland display too, under weston nested in that server, when weston
  # is installed.
  if command -v weston >/dev/null && [[ -x $build/bench/baselines/wayland_picture ]]; then
    args+=(--wayland)
  fi
  xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$root/bench/compare.py" "${args[@]}" --window
  exit
fi
"$root/bench/compare.py" "${args[@]}"
