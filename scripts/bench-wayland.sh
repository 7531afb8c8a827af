#!/usr/bin/env bash
# Copy-to-stored latency and a burst of copies of `quillstack-cli watch` on a headless sway,
# beside `wl-paste --watch` running a command per copy.
# Usage: scripts/bench-wayland.sh [--build DIR] [--copies N] [--burst N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
if [ "${1:-}" = "--build" ]; then
  build=$2
  shift 2
fi
if [ ! -f "$build/build.ninja" ]; then
  (cd "$root" && cmake --preset bench >/dev/null)
fi
cmake --build "$build" --parallel 4 --target quillstack-cli quillstack_bench_wayland >/dev/null
exec "$root/tests/support/with-sway.sh" "$build/bench/quillstack_bench_wayland" \
  --cli "$build/src/cli/quillstack-cli" "$@"
