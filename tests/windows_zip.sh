#!/usr/bin/env bash
# The Windows zip as made: every program's PE time stamp is the source's time
# the build recorded, every entry has that time and mode 644 in sorted order,
# the licences are in it, each program's source is in source/ as the tree's
# text with CR LF line ends, its README names the version and the source
# folder, and packing its files again in another folder under another TZ and
# umask gives the same bytes.
#   tests/windows_zip.sh ZIP SOURCE_DATE_FILE VERSION
set -euo pipefail
zip=$1 epoch_file=$2 version=$3
top=$(cd "$(dirname "$0")/.." && pwd)
[[ -f $zip ]] || { echo "skipped: no $zip (make windows)"; exit 77; }
command -v unzip >/dev/null || { echo "skipped: unzip is not installed"; exit 77; }
[[ -f $epoch_file ]] || { echo "windows_zip: the zip is there, but not the time its build recorded, $epoch_file" >&2; exit 1; }
epoch=$(<"$epoch_file")
fail() { echo "windows_zip: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work/files"
mapfile -t names < <(unzip -Z1 "$zip")

[[ $(printf '%s\n' "${names[@]}" | LC_ALL=C sort) == "$(printf '%s\n' "${names[@]}")" ]] ||
  fail "entries not in sorted order: ${names[*]}"
# zipinfo -T: times as yyyymmdd.hhmmss, as zip stored them (UTC here).
want_time=$(TZ=UTC date -d "@$((epoch / 2 * 2))" +%Y%m%d.%H%M%S)
while read -r mode _ _ _ _ _ time name; do
  [[ $mode == -rw-r--r-- ]] || fail "$name has mode $mode"
  [[ $time == "$want_time" ]] || fail "$name has time $time, not the source's $want_time"
done < <(unzip -Z -T "$zip" | sed '1,2d;$d')

exes=0
for name in "${names[@]}"; do
  [[ $name == *.exe ]] || continue
  file=$work/files/$name
  pe=$(od -An -tu4 -j60 -N4 "$file" | tr -d ' ')
  stamp=$(od -An -tu4 -j$((pe + 8)) -N4 "$file" | tr -d ' ')
  [[ $stamp == "$epoch" ]] || fail "$name: PE time stamp $stamp, not the source's $epoch"
  exes=$((exes + 1))
done
[[ $exes -ge 1 ]] || fail "no program in the zip"

grep -q 'GCC RUNTIME LIBRARY EXCEPTION' "$work/files/LICENSE-gcc-runtime.txt" ||
  fail "LICENSE-gcc-runtime.txt holds no GCC Runtime Library Exception"
grep -q 'winpthreads' "$work/files/LICENSE-mingw-w64.txt" || fail "LICENSE-mingw-w64.txt says nothing of winpthreads"
cmp -s <(tr -d '\r' <"$work/files/LICENSE.txt") "$top/LICENSE" || fail "LICENSE.txt is not crt16's LICENSE"

for program in $("$top/scripts/programs.sh"); do
  copy=$work/files/source/$program.cpp
  [[ -f $copy ]] || fail "no source/$program.cpp in the zip"
  cmp -s <(tr -d '\r' <"$copy") "$top/$program/$program.cpp" ||
    fail "source/$program.cpp is not $program/$program.cpp but for its line ends"
  [[ $(grep -c $'\r$' "$copy") == $(wc -l <"$copy") && $(tr -cd '\r' <"$copy" | wc -c) == $(wc -l <"$copy") ]] ||
    fail "source/$program.cpp has a line not ended by CR LF"
done
grep -q 'source\\extremaswap.cpp' "$work/files/README.txt" || fail "README.txt does not point to the source folder"

[[ $(head -n 1 "$work/files/README.txt") == "crt16 $version for Windows"$'\r' ]] ||
  fail "README.txt begins \"$(head -n 1 "$work/files/README.txt")\", not crt16 $version"

mkdir "$work/again"
(cd "$work/again" && umask 077 && TZ=Asia/Kathmandu "$top/scripts/reproducible-zip.sh" again.zip "$epoch" \
  "$work/files" "${names[@]}")
cmp "$zip" "$work/again/again.zip" || fail "packed again under another TZ and umask, the zip differs"
echo "windows_zip: ${#names[@]} entries, $exes programs stamped $epoch, licences in, the same bytes packed again"
