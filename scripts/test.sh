#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, and runs every test:
# the core tests under AddressSanitizer and UBSan, then the whole suite. The build flags are
# the presets of CMakePresets.json (ci, sanitize).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
status=0

cmake --preset ci
cmake --build --preset ci --parallel "$jobs"
cmake --preset sanitize
cmake --build --preset sanitize --parallel "$jobs"

echo "== core tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --preset sanitize --parallel "$jobs" || status=1

echo "== every test"
# Tests that need an X server get their own Xvfb and window manager from tests/support/with-x11.sh.
ctest --preset ci --parallel "$jobs" || status=1
exit $status
