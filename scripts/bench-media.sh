#!/usr/bin/env bash
# Times Quillstack's thumbnails, video frames and text recognition against the command-line
# tools doing the same work on the same files, and prints a small table:
#   a 24-megapixel JPEG photo to 640 pixels   vs  vipsthumbnail -s 640
#   the first frame of a 1080p H.264 clip     vs  ffmpeg -frames:v 1 -vf scale=640:640:...
#   an 1800 × 1000 picture of three text lines vs  tesseract -l eng+ukr
# The tools' times include starting a process; Quillstack's worker is already running.
#
# Usage: scripts/bench-media.sh [BUILD_DIR]   (default build/dev; needs quillstack_bench_media)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/dev}
bench=$build/bench/quillstack_bench_media
runs=${RUNS:-10}

if [ ! -x "$bench" ]; then
  echo "Error: $bench is missing; build the target quillstack_bench_media first." >&2
  exit 1
fi
missing=()
for tool in vipsthumbnail ffmpeg tesseract; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Error: missing ${missing[*]} (Debian packages libvips-tools, ffmpeg, tesseract-ocr)." >&2
  exit 1
fi

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -t 3 -c:v libx264 -pix_fmt yuv420p "$dir/clip.mp4"
"$bench" --media-dir="$dir" --make-fixtures

"$bench" --media-dir="$dir" --benchmark_format=csv >"$dir/ours.csv" 2>/dev/null
# Milliseconds of wall time of one benchmark, from Google Benchmark's CSV.
ours() {
  awk -F, -v name="\"$1" 'index($1, name) == 1 { print $3; exit }' "$dir/ours.csv"
}

# Mean milliseconds of one command over $runs runs, after one warm-up run.
cli() {
  if command -v hyperfine >/dev/null 2>&1; then
    hyperfine -N -w 1 -r "$runs" --export-json "$dir/cli.json" "$1" >/dev/null 2>&1
    awk -F: '/"mean"/ { gsub(/[ ,]/, "", $2); printf "%.1f", $2 * 1000; exit }' "$dir/cli.json"
  else
    bash -c "$1" >/dev/null 2>&1
    local start end
    start=$(date +%s%N)
    for _ in $(seq "$runs"); do bash -c "$1" >/dev/null 2>&1; done
    end=$(date +%s%N)
    awk -v ns=$((end - start)) -v n="$runs" 'BEGIN { printf "%.1f", ns / n / 1e6 }'
  fi
}

photo_cli=$(cli "vipsthumbnail $dir/photo.jpg -s 640 -o $dir/vipsthumbnail.jpg")
video_cli=$(cli "ffmpeg -v error -y -i $dir/clip.mp4 -frames:v 1 -vf scale=640:640:force_original_aspect_ratio=decrease $dir/ffmpeg.jpg")
text_cli=$(cli "tesseract $dir/text.png $dir/tesseract -l eng+ukr")

row() {
  awk -v what="$1" -v ours="$2" -v tool="$3" -v theirs="$4" \
    'BEGIN { printf "%-34s %10.1f  %-14s %10.1f  %6.2f\n", what, ours, tool, theirs, ours / theirs }'
}
printf "%-34s %10s  %-14s %10s  %6s\n" "operation" "ours (ms)" "tool" "tool (ms)" "ratio"
row "photo 24 MP -> 640 JPEG" "$(ours BM_PhotoFileThumbnail640)" vipsthumbnail "$photo_cli"
row "video 1080p first frame -> 640" "$(ours BM_VideoFirstFrame)" ffmpeg "$video_cli"
row "text 1800x1000, engine started" "$(ours BM_RecognizeText/)" tesseract "$text_cli"
row "text 1800x1000, with start-up" "$(ours BM_RecognizeTextColdStart)" tesseract "$text_cli"
printf "%-34s %10.1f\n" "screenshot 1920x1080 -> 384 PNG" "$(ours BM_ScreenshotThumbnail384)"
