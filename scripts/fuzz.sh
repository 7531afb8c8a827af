#!/usr/bin/env bash
# Builds the fuzzers with clang 19 and runs each for a set time on its corpus.
#   scripts/fuzz.sh [SECONDS] [FUZZER...]     (default: 300 seconds each, every fuzzer)
# New inputs go to build/fuzz/corpus/NAME while a fuzzer runs; those that reach new code are
# merged into fuzz/corpus/NAME at the end, so the kept corpus grows only by what matters.
# A crash leaves its input in build/fuzz/findings/NAME and fails the script.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-300}
shift || true
fuzzers=("$@")
if [ ${#fuzzers[@]} -eq 0 ]; then
  # Every fuzzer in the tree: fuzz/NAME_fuzzer.cpp builds the target NAME_fuzzer.
  for source in "$root"/fuzz/*_fuzzer.cpp; do
    fuzzers+=("$(basename "$source" .cpp)")
  done
fi

"$root/scripts/install-deps.sh" --fuzz
build=$root/build/fuzz
CC=clang-19 CXX=clang++-19 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLSTACK_FUZZ=ON -DQUILLSTACK_TESTS=OFF -DQUILLSTACK_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc 2>/dev/null || echo 2)" --target "${fuzzers[@]}"

# Every input must stay within these; the media fuzzers rely on the pixel budget for it.
limits=(-rss_limit_mb=2048 -timeout=20 -max_len=1048576)
failed=0
for fuzzer in "${fuzzers[@]}"; do
  name=${fuzzer%_fuzzer}
  kept=$root/fuzz/corpus/$name
  work=$build/corpus/$name
  findings=$build/findings/$name
  mkdir -p "$kept" "$work" "$findings"
  echo "== $fuzzer for $seconds s"
  if "$build/fuzz/$fuzzer" "${limits[@]}" -max_total_time="$seconds" -artifact_prefix="$findings/" \
    -print_final_stats=1 "$work" "$kept" 2>"$build/$fuzzer.log"; then
    # The kept corpus stays small: an input over 64 KiB is not merged into it.
    find "$work" -type f -size +64k -delete
    "$build/fuzz/$fuzzer" "${limits[@]}" -merge=1 "$kept" "$work" 2>>"$build/$fuzzer.log"
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build/$fuzzer.log" || true
    echo "$fuzzer: ran clean for $seconds s"
  else
    echo "$fuzzer: FAILED, see $build/$fuzzer.log and $findings" >&2
    tail -n 30 "$build/$fuzzer.log" >&2
    failed=1
  fi
done
exit "$failed"
