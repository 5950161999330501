#!/usr/bin/env bash
# Says once, after a test run, which tests were skipped and why: each reason
# a test gave (GoogleTest's "Skipped" message, or a suite's "skipped: ..."
# line) with the number of tests that gave it and the first of them.
#   scripts/skipped.sh BUILD_DIR
set -euo pipefail
log=$1/Testing/Temporary/LastTest.log
[[ -f $log ]] || exit 0
awk '
  function flush() {
    if (name != "" && skipped) {
      if (reason == "") reason = "no reason given"
      if (!(reason in count)) { order[++reasons] = reason; first[reason] = name }
      count[reason]++
      total++
    }
    name = ""; reason = ""; skipped = 0; after_skip = 0
  }
  /^[0-9]+\/[0-9]+ Testing: / { flush(); name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); next }
  after_skip { if (reason == "") reason = $0; after_skip = 0; next }
  /: Skipped$/ { after_skip = 1; next }
  /^skipped: / { skipped = 1; if (reason == "") { reason = $0; sub(/^skipped: /, "", reason) } next }
  /^Skip regular expression found in output|^Skip return code found|^Test Skipped/ { skipped = 1; next }
  END {
    flush()
    if (!total) exit
    printf "crt16: %d test%s skipped, as this machine cannot run %s:\n", total, total == 1 ? " was" : "s were", total == 1 ? "it" : "them"
    for (i = 1; i <= reasons; i++) {
      r = order[i]
      extra = count[r] > 1 ? sprintf(" and %d more", count[r] - 1) : ""
      printf "  %s (%s%s)\n", r, first[r], extra
    }
  }' "$log"
