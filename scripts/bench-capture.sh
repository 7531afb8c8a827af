#!/usr/bin/env bash
# Copy-to-read and copy-to-stored latency and bursts of `quillstack-cli watch` on a private X
# server, beside CopyQ on the same server when it is installed, then the idle recorder's
# processor time and memory.
# Usage: scripts/bench-capture.sh [--build DIR] [--copies N] [--idle-seconds S] [--no-peer]
set -euo pipefail
# shellcheck source=bench-build.sh
. "$(dirname "$0")/bench-build.sh"

for tool in Xvfb openbox; do
  command -v "$tool" >/dev/null 2>&1 || { echo "bench-capture.sh: $tool is not installed" >&2; exit 1; }
done

bench_build "$(nproc 2>/dev/null || echo 2)" quillstack-cli quillstack_bench_capture

exec "$root/tests/support/with-x11.sh" "$build/bench/quillstack_bench_capture" \
  --cli "$build/src/cli/quillstack-cli" "$@"
