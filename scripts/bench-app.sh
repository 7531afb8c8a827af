#!/usr/bin/env bash
# The desktop application under Xvfb with a tray (trayer): start to tray icon, idle
# processor time with the panel closed, resident memory with an empty and a 10,000-clip history.
# Usage: scripts/bench-app.sh [--build DIR] [--starts N] [--idle-seconds S]
set -euo pipefail
# shellcheck source=bench-build.sh
. "$(dirname "$0")/bench-build.sh"
bench_build "$(nproc 2>/dev/null || echo 2)" quillstack_bench_app

histories="$build/bench-histories"
[ -f "$histories/10000/history.sqlite3" ] || "$build/bench/quillstack_bench_search" --make "$histories"

exec "$root/tests/support/with-x11-tray.sh" "$build/bench/quillstack_bench_app" \
  --app "$build/src/main/quillstack" --cli "$build/src/cli/quillstack-cli" --history "$histories/10000" "$@"
