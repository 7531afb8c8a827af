#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, and runs every test:
# the whole suite, then the core tests again under AddressSanitizer and UBSan.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
jobs=$(nproc 2>/dev/null || echo 2)
status=0

# Unoptimised and without debug info: the build is most of CI's time on a small machine.
cmake -S "$root" -B "$root/build/ci" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
  -DQUILLSTACK_WERROR=ON
cmake --build "$root/build/ci" --parallel "$jobs"

cmake -S "$root" -B "$root/build/sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DQUILLSTACK_WERROR=ON \
  -DQUILLSTACK_SANITIZE=ON -DQUILLSTACK_CORE_ONLY=ON -DQUILLSTACK_BENCH=OFF
cmake --build "$root/build/sanitize" --parallel "$jobs"

echo "== core tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build/sanitize" --output-on-failure --parallel "$jobs" -L unit || status=1

echo "== every test"
# Tests that need an X server get their own Xvfb and window manager from tests/support/with-x11.sh.
ctest --test-dir "$root/build/ci" --output-on-failure --no-label-summary --parallel "$jobs" || status=1
exit $status
