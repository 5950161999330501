#!/usr/bin/env bash
# Builds the driver file reader's fuzz target with clang in build-fuzz/ and
# runs it from the seed corpus for a bounded time.
#
#   fuzz/run.sh [SECONDS]     SECONDS defaults to 30
#
# New inputs the fuzzer finds go to build-fuzz/corpus, never into the seeds
# kept in fuzz/corpus.  A crash leaves its input in build-fuzz/ and makes
# the script fail.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-30}
build=$root/build-fuzz

cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)"

mkdir -p "$build/corpus"
"$build/bin/driver_fuzzer" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
  -artifact_prefix="$build/" -print_final_stats=1 \
  "$build/corpus" "$root/fuzz/corpus"
