#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them all; the figures go into the README's
# performance section. Takes several minutes (the store benchmark alone about three).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench
"$root/scripts/install-deps.sh"
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench --parallel "$(nproc 2>/dev/null || echo 2)"

echo "== clip building"
"$build/bench/quillstack_bench_clip_build"
echo "== saving and pruning"
"$build/bench/quillstack_bench_store"
echo "== search and listing"
QUILLSTACK_BUILD=$build "$root/scripts/bench-search.sh"
echo "== thumbnails, video frames, text recognition"
"$root/scripts/bench-media.sh" "$build"
echo "== importing a Pasty history: 10,000 items with 1 GiB of pictures, then the same size with one 512 MiB picture"
"$build/bench/quillstack_bench_pasty" --items 10000 --external-mib 1024 --largest-mib 64
"$build/bench/quillstack_bench_pasty" --items 1000 --external-mib 1024 --largest-mib 512
echo "== capture latency and the idle recorder"
"$root/scripts/bench-capture.sh" --build "$build"
echo "== capture latency on Wayland (headless sway) beside wl-paste --watch"
"$root/scripts/bench-wayland.sh" --build "$build"
echo "== the desktop application: start, idle, memory"
"$root/scripts/bench-app.sh" --build "$build"
echo "== the history panel: opening, typing, scrolling (offscreen)"
"$build/bench/quillstack_bench_panel" --benchmark_filter=-Memory
# Alone, so that no earlier benchmark's freed memory hides what the panel takes.
"$build/bench/quillstack_bench_panel" --benchmark_filter=MemoryWithPictures
"$build/bench/quillstack_bench_panel" --benchmark_filter=MemoryOverPanelCycles
