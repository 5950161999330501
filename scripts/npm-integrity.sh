#!/usr/bin/env bash
# Prints a file's SHA-512 as npm's lock file writes a package's integrity
# ("sha512-" and the digest in base64), with coreutils alone.
#   scripts/npm-integrity.sh FILE
set -euo pipefail
hex=$(sha512sum <"$1")
hex=${hex%% *}
# shellcheck disable=SC2059  # the digest's bytes, written as \xNN escapes
printf "sha512-%s\n" "$(printf "$(sed 's/../\\x&/g' <<<"$hex")" | base64 -w 0)"
