#!/bin/bash
# Peak resident memory of reading large pictures: our readers (whole process, codecs_bench
# once) against ImageMagick's, each less the peak of reading a 16x16 picture of the same kind,
# and as a multiple of the decoded block (24-bit rows, plus alpha for MNG).
#
#   bench/decode_memory_vs_magick.sh [BUILD_DIR] [WIDTHxHEIGHT]
set -e
build=${1:-build}
size=${2:-3000x2000}
bench="$build/bench/codecs_bench"
[ -x "$bench" ] || { echo "build $bench first (cmake --build $build --target codecs_bench)"; exit 1; }
convert=/usr/bin/convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
w=${size%x*}
h=${size#*x}

echo "making the pictures ($size) ..."
$convert -seed 7 -size "$((w / 3))x$((h / 3))" plasma:fractal -resize "$size!" -depth 16 "$work/big.ppm"
$convert -seed 7 -size 16x16 plasma:fractal -depth 16 "$work/tiny.ppm"
cases=(
    "progressive JPEG 4:4:4|jpg|-depth 8 -interlace Plane -sampling-factor 1x1 -quality 92"
    "progressive JPEG 4:2:0|jpg|-depth 8 -interlace Plane -sampling-factor 2x2 -quality 85"
    "interlaced PNG 16-bit|png|-interlace PNG"
    "TIFF strips zip|tif|-depth 8 -compress zip"
    "TIFF tiles 16-bit|tif|-compress zip -define tiff:tile-geometry=256x256"
    "MNG 16-bit|mng|"
    "MNG with alpha|mng|-alpha set -channel A -fx i/w +channel -depth 8"
)

peak() { /usr/bin/time -f %M sh -c "$1" 2>&1 >/dev/null | tail -1; }

printf '%-24s %9s %9s %6s %9s %6s\n' picture "block KB" "ours KB" ratio "IM KB" ratio
for c in "${cases[@]}"; do
    IFS='|' read -r name ext options <<<"$c"
    for which in tiny big; do
        # shellcheck disable=SC2086
        $convert "$work/$which.ppm" $options "$work/$which.$ext"
    done
    alpha=0
    [ "$ext" = mng ] && alpha=1
    block=$(( ((w * 24 + 31) / 32 * 4 * h + alpha * w * h) / 1024 ))
    ours=$(( $(peak "$bench once png-decode $work/big.$ext") - $(peak "$bench once png-decode $work/tiny.$ext") ))
    im=$(( $(peak "$convert $work/big.$ext ppm:/dev/null") - $(peak "$convert $work/tiny.$ext ppm:/dev/null") ))
    printf '%-24s %9d %9d %6.2f %9d %6.2f\n' "$name" "$block" "$ours" "$(awk -v a="$ours" -v b="$block" 'BEGIN { print a / b }')" \
        "$im" "$(awk -v a="$im" -v b="$block" 'BEGIN { print a / b }')"
done
