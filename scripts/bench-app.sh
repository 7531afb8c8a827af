#!/usr/bin/env bash
# The desktop application under Xvfb with a tray (trayer): start to tray icon, idle
# processor time with the panel closed, resident memory with an empty and a 10,000-clip history.
# Usage: scripts/bench-app.sh [--build DIR] [--starts N] [--idle-seconds S]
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
cmake --build "$build" --parallel "$(nproc 2>/dev/null || echo 2)" --target quillstack_bench_app >/dev/null

histories="$build/bench-histories"
[ -f "$histories/10000/history.sqlite3" ] || "$build/bench/quillstack_bench_search" --make "$histories"

exec "$root/tests/support/with-x11-tray.sh" "$build/bench/quillstack_bench_app" \
  --app "$build/src/main/quillstack" --cli "$build/src/cli/quillstack-cli" --history "$histories/10000" "$@"
