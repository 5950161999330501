#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz/ and runs each from its
# seed corpus for a bounded time:
#   driver_fuzzer        the driver file reader       seeds in fuzz/corpus
#   key_decoder_fuzzer   the terminal input parser    seeds in fuzz/key_corpus
#                        as the key wait uses it
#   answer_fuzzer        the same parser as the       seeds in fuzz/answer_corpus
#                        terminal display reads its
#                        device-attributes answer
#
#   fuzz/run.sh [SECONDS [TARGET...]]    SECONDS per target, defaults to 30;
#                                        every target unless some are named
#
# New inputs the fuzzer finds go to build-fuzz/corpus-TARGET, never into the
# seeds kept in fuzz/.  A crash leaves its input in build-fuzz/ and makes
# the script fail.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-30}
shift || true
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(driver_fuzzer key_decoder_fuzzer answer_fuzzer)
build=$root/build-fuzz

cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)"

# seeds and longest input of each target
declare -A seeds=([driver_fuzzer]=corpus [key_decoder_fuzzer]=key_corpus
  [answer_fuzzer]=answer_corpus)
declare -A max_len=([driver_fuzzer]=4096 [key_decoder_fuzzer]=16384 [answer_fuzzer]=512)

for target in "${targets[@]}"; do
  [[ -n ${seeds[$target]:-} ]] || { echo "fuzz/run.sh: no target $target" >&2; exit 2; }
  printf '\n== %s for %s s\n' "$target" "$seconds"
  mkdir -p "$build/corpus-$target"
  "$build/bin/$target" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="${max_len[$target]}" \
    -artifact_prefix="$build/$target-" -print_final_stats=1 \
    "$build/corpus-$target" "$root/fuzz/${seeds[$target]}"
done
