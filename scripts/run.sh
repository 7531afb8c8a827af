#!/usr/bin/env bash
# Installs what is missing, builds Quillstack and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLSTACK_TESTS=OFF -DQUILLSTACK_BENCH=OFF
cmake --build "$root/build/release" --parallel "$jobs" --target quillstack quillstack-cli
exec "$root/build/release/src/main/quillstack" "$@"
