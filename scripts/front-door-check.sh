#!/usr/bin/env bash
# The README's first command on a fresh Debian 12: a minimal system made with
# debootstrap (git, make and ca-certificates added, as a new user has them),
# the committed tree cloned into it, then `echo x | P=arrayflip make run`
# as the very first command.  It must install what it needs, build, show the
# array and end with status 0, saying what it installs in a few lines.
# Needs root and debootstrap; the system is kept in DIR for the next run.
#   scripts/front-door-check.sh DIR
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(realpath -m "$1")
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
}
trap cleanup EXIT

if [[ ! -x $root/base/usr/bin/git ]]; then
  rm -rf "$root/base"
  mkdir -p "$root"
  echo "front door: making a minimal Debian 12 in $root/base (debootstrap)"
  # From the mirror this machine's apt uses (debootstrap's own default when
  # it names none).
  mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Created-By: Packages' 2>/dev/null | grep -m1 -E '^https?://' || true)
  debootstrap --variant=minbase --include=git,make,ca-certificates bookworm "$root/base" \
    ${mirror:+"$mirror"} >"$root/debootstrap.log" 2>&1 ||
    { tail -n 20 "$root/debootstrap.log" >&2; exit 1; }
fi
# A fresh copy of that system for each run, so each run starts from nothing.
rm -rf "$root/fresh"
cp -a "$root/base" "$root/fresh"
cp /etc/resolv.conf "$root/fresh/etc/resolv.conf"
for dir in proc sys dev dev/pts; do
  mount --bind "/$dir" "$root/fresh/$dir"
  mounted+=("$root/fresh/$dir")
done
git clone -q --no-local . "$root/fresh/root/crt16"

out=$(chroot "$root/fresh" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
  sh -c 'cd /root/crt16 && echo x | P=arrayflip make run' 2>&1) && status=0 || status=$?
printf '%s\n' "$out"
fail() { echo "front door: $*" >&2; exit 1; }
[[ $status -eq 0 ]] || fail "echo x | P=arrayflip make run ended with status $status on a fresh system"
grep -q 'Перевернутый массив:' <<<"$out" || fail "make run did not show the reversed array"
grep -q '^make: \*\*\*' <<<"$out" && fail "make printed an error line"
lines=$(wc -l <<<"$out")
((lines < 30)) || fail "the first make run printed $lines lines; a new user should read fewer than 30"
echo "front door: a fresh Debian 12 ran make run first, in $lines lines"
