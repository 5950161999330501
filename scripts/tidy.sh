#!/usr/bin/env bash
# Runs clang-tidy on every C++ source of the tree and fails when it finds
# anything: against a build's compile commands, and, for the sources only the
# browser build compiles, against the browser build's, with clang given what
# em++ would add.  clang cannot re-encode literals to code page 866, so that
# one GCC flag is dropped from the commands it is given.  The sources only
# the Windows build compiles are checked against its compile commands, with
# clang aimed at mingw-w64's target and headers, when that build is there.
#   scripts/tidy.sh [BUILD [WEB_BUILD [WINDOWS_BUILD]]]
#     (WEB_BUILD: build-web beside build/, build-web-ci beside build-ci/;
#      WINDOWS_BUILD: build-windows, build-windows-ci likewise)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
web_build=${2:-$(dirname "$build")/$(basename "$build" | sed 's/^build/build-web/')}
windows_build=${3:-$(dirname "$build")/$(basename "$build" | sed 's/^build/build-windows/')}
for db in "$build" "$web_build"; do
  [[ -f $db/compile_commands.json ]] || { echo "no $db/compile_commands.json: build first (make build web)" >&2; exit 2; }
done
tidy_dir=$build/tidy
web_tidy=$web_build/tidy
mkdir -p "$tidy_dir" "$web_tidy"
sed 's/ -fexec-charset=CP866//g' "$build/compile_commands.json" >"$tidy_dir/compile_commands.json"
cflags=$(NODE_PATH=/usr/share/nodejs em++ --cflags)
python3 -c 'import json, sys
entries = json.load(open(sys.argv[1]))
for entry in entries:
    entry["command"] = entry["command"].replace("/usr/bin/em++", "clang++ " + sys.argv[2], 1)
json.dump(entries, open(sys.argv[3], "w"), indent=1)' \
  "$web_build/compile_commands.json" "$cflags" "$web_tidy/compile_commands.json"

# The files of the tree a compile database holds.
compiled() {
  python3 -c 'import json, os, sys
for entry in json.load(open(sys.argv[1])):
    print(os.path.relpath(os.path.join(entry["directory"], entry["file"])))' "$1" |
    sort -u | comm -12 - "$tidy_dir/tree"
}
git ls-files '*.cpp' | grep -v '^fuzz/' | sort >"$tidy_dir/tree"
compiled "$build/compile_commands.json" >"$tidy_dir/native"
compiled "$web_build/compile_commands.json" | comm -23 - "$tidy_dir/native" >"$web_tidy/web_only"
windows_tidy=$windows_build/tidy
: >"$tidy_dir/windows_only"
if [[ -f $windows_build/compile_commands.json ]]; then
  mkdir -p "$windows_tidy"
  sed 's/ -fexec-charset=CP866//g' "$windows_build/compile_commands.json" >"$windows_tidy/compile_commands.json"
  compiled "$windows_build/compile_commands.json" | comm -23 - "$tidy_dir/native" |
    comm -23 - "$web_tidy/web_only" >"$tidy_dir/windows_only"
else
  echo "tidy: no $windows_build/compile_commands.json (make windows): the Windows-only sources are not checked" >&2
  # Without that build they are left out rather than checked with Linux's
  # flags, which lack windows.h.
  git ls-files '*_windows.cpp' 'tests/windows/*.cpp' | grep -v '^tests/windows/windows_test.cpp$' |
    sort >"$tidy_dir/windows_only"
fi
# Sources no build compiles (a display without its library here) are
# checked with the flags of their neighbours, as clang-tidy guesses them.
comm -23 "$tidy_dir/tree" "$web_tidy/web_only" | comm -23 - "$tidy_dir/windows_only" >"$tidy_dir/files"

# One file a run: clang-tidy 14 can carry the analyzer's view of one file
# into the next it is given (a false va_list warning in console.cpp after
# charset_posix.cpp).
log=$tidy_dir/log
status=0
xargs -P "$(nproc)" -n 1 clang-tidy -p "$tidy_dir" --quiet <"$tidy_dir/files" >"$log" 2>&1 || status=$?
xargs -P "$(nproc)" -n 1 clang-tidy -p "$web_tidy" --quiet <"$web_tidy/web_only" >>"$log" 2>&1 || status=$?
if [[ -f $windows_build/compile_commands.json ]]; then
  # clang's own intrinsics headers, mingw-w64's C++ library and Windows
  # headers.
  mingw_cxx=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")/include/c++
  xargs -P "$(nproc)" -n 1 clang-tidy -p "$windows_tidy" --quiet \
    --extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-nostdinc++ \
    --extra-arg=-isystem"$mingw_cxx" --extra-arg=-isystem"$mingw_cxx/x86_64-w64-mingw32" \
    --extra-arg=-isystem/usr/x86_64-w64-mingw32/include <"$tidy_dir/windows_only" >>"$log" 2>&1 || status=$?
fi
grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated|^Suppressed [0-9]+ warnings|^Use -header-filter' "$log" || true
exit "$status"
