#!/bin/bash
# Times our JPEG, PNG, GIF and PNM codecs against libjpeg-turbo's djpeg/cjpeg (the practical limit),
# vips and ImageMagick on a 4000x3000 photo, whole process against whole process, and prints the
# ratio of the median times (ours / theirs; below 1 means we are faster).
#
#   bench/codecs_vs_tools.sh [BUILD_DIR] [RUNS]
set -e
build=${1:-build}
runs=${2:-5}
bench="$build/bench/codecs_bench"
[ -x "$bench" ] || { echo "build $bench first (cmake --build $build --target codecs_bench)"; exit 1; }
convert=/usr/bin/convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "making the photo (4000x3000) ..."
$convert -size 4000x3000 -seed 7 plasma:fractal -blur 0x1 -depth 8 "$work/photo.ppm"
$convert "$work/photo.ppm" "$work/photo.bmp"
$convert "$work/photo.ppm" PNG24:"$work/photo.png"
cjpeg -quality 92 "$work/photo.ppm" > "$work/photo.jpg"
$convert "$work/photo.ppm" -compress none "$work/plain.ppm"

# Median wall time in seconds of running the command line $runs times.
median() {
    local times=()
    for ((i = 0; i < runs; i++)); do
        local start end
        start=$(date +%s.%N)
        sh -c "$1" >/dev/null 2>&1
        end=$(date +%s.%N)
        times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')")
    done
    printf '%s\n' "${times[@]}" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}

compare() {
    local name=$1 ours=$2 theirs=$3 label=$4
    local a b
    a=$(median "$ours")
    b=$(median "$theirs")
    printf '%-34s ours %6.3f s  %-11s %6.3f s  ratio %5.2f\n' "$name" "$a" "$label" "$b" \
        "$(awk -v a="$a" -v b="$b" 'BEGIN { print a / b }')"
}

w=$work
compare "JPEG decode" "$bench once jpeg-decode $w/photo.jpg" "djpeg -outfile /dev/null $w/photo.jpg" djpeg
compare "JPEG decode" "$bench once jpeg-decode $w/photo.jpg" "$convert $w/photo.jpg ppm:/dev/null" ImageMagick
compare "JPEG encode q90 (BMP in)" "$bench once jpeg-encode $w/photo.bmp $w/o.jpg" "cjpeg -quality 90 -outfile $w/c.jpg $w/photo.ppm" cjpeg
compare "JPEG encode q90" "$bench once jpeg-encode $w/photo.bmp $w/o.jpg" "$convert $w/photo.ppm -quality 90 $w/m.jpg" ImageMagick
compare "PNG decode" "$bench once png-decode $w/photo.png" "$convert $w/photo.png ppm:/dev/null" ImageMagick
compare "PNG encode" "$bench once png-encode $w/photo.bmp $w/o.png" "$convert $w/photo.ppm $w/m.png" ImageMagick
compare "GIF encode (quantize + LZW)" "$bench once gif-encode $w/photo.bmp $w/o.gif" "$convert $w/photo.ppm $w/m.gif" ImageMagick
# A PPM read and written again as a binary one: plain (text samples) and binary.
compare "PPM plain read + write" "$bench once pnm-encode $w/plain.ppm $w/o.ppm" "vips copy $w/plain.ppm $w/v.ppm" vips
compare "PPM plain read + write" "$bench once pnm-encode $w/plain.ppm $w/o.ppm" "$convert $w/plain.ppm $w/m.ppm" ImageMagick
compare "PPM binary read + write" "$bench once pnm-encode $w/photo.ppm $w/o.ppm" "vips copy $w/photo.ppm $w/v.ppm" vips
compare "PPM binary read + write" "$bench once pnm-encode $w/photo.ppm $w/o.ppm" "$convert $w/photo.ppm $w/m.ppm" ImageMagick
