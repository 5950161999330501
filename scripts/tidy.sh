#!/usr/bin/env bash
# Runs clang-tidy on every C++ source of the tree against build/'s compile
# commands and fails when it finds anything.  clang cannot re-encode literals
# to code page 866, so that one GCC flag is dropped from the commands it is
# given.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[[ -f $build/compile_commands.json ]] || { echo "no $build/compile_commands.json: build first" >&2; exit 2; }
tidy_dir=$build/tidy
mkdir -p "$tidy_dir"
sed 's/ -fexec-charset=CP866//g' "$build/compile_commands.json" >"$tidy_dir/compile_commands.json"
log=$tidy_dir/log
status=0
git ls-files '*.cpp' | grep -v '^fuzz/' |
  xargs -P "$(nproc)" -n 2 clang-tidy -p "$tidy_dir" --quiet >"$log" 2>&1 || status=$?
grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated|^Suppressed [0-9]+ warnings|^Use -header-filter' "$log" || true
exit "$status"
