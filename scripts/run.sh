#!/usr/bin/env bash
# Installs what is missing, builds Quillstack (the release preset) and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --parallel "$(nproc 2>/dev/null || echo 2)"
exec "$root/build/release/src/main/quillstack" "$@"
