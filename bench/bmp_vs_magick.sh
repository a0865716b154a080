#!/bin/sh
# Times a whole BMP load-and-save of a 4000x3000 24-bit picture by our library against
# ImageMagick's convert on the same file, and prints the ratio (ours / ImageMagick).
#   bench/bmp_vs_magick.sh [build-folder]      (default: build)
set -e
cd "$(dirname "$0")/.."
build=${1:-build}
bench="$build/bench/bmp_bench"
if [ ! -x "$bench" ]; then
    scripts/build "$build" >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --make-file "$work/in.bmp"

echo "== in-process decode and encode (Google Benchmark)"
"$bench" --benchmark_min_time=1

echo "== whole process: load and save as BMP, ours (A) against ImageMagick convert (B)"
farm-bench -n 7 --timeout 300 \
    --vs "/usr/bin/convert $work/in.bmp BMP3:$work/magick.bmp" \
    -- "$bench" --convert "$work/in.bmp" "$work/ours.bmp"

cmp -s "$work/in.bmp" "$work/ours.bmp" && echo "our output is byte-identical to the input"
