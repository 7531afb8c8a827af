#!/usr/bin/env bash
# Copy-to-read and copy-to-stored latency and bursts of `quillstack-cli watch` on a private X
# server, beside CopyQ on the same server when it is installed, then the idle recorder's
# processor time and memory.
# Usage: scripts/bench-capture.sh [--build DIR] [--copies N] [--idle-seconds S] [--no-peer]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
if [ "${1:-}" = "--build" ]; then
  build=$2
  shift 2
fi

for tool in Xvfb openbox; do
  command -v "$tool" >/dev/null 2>&1 || { echo "bench-capture.sh: $tool is not installed" >&2; exit 1; }
done

if [ ! -f "$build/build.ninja" ]; then
  (cd "$root" && cmake --preset bench >/dev/null)
fi
jobs=$(nproc 2>/dev/null || echo 2)
cmake --build "$build" --parallel "$jobs" --target quillstack-cli quillstack_bench_capture >/dev/null

exec "$root/tests/support/with-x11.sh" "$build/bench/quillstack_bench_capture" \
  --cli "$build/src/cli/quillstack-cli" "$@"
