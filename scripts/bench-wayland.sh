#!/usr/bin/env bash
# Copy-to-stored latency and a burst of copies of `quillstack-cli watch` on a headless sway,
# beside `wl-paste --watch` running a command per copy.
# Usage: scripts/bench-wayland.sh [--build DIR] [--copies N] [--burst N]
set -euo pipefail
# shellcheck source=bench-build.sh
. "$(dirname "$0")/bench-build.sh"
bench_build 4 quillstack-cli quillstack_bench_wayland
exec "$root/tests/support/with-sway.sh" "$build/bench/quillstack_bench_wayland" \
  --cli "$build/src/cli/quillstack-cli" "$@"
