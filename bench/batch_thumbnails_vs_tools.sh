#!/bin/sh
# Times the batch conversion's thumbnails (bench/batch_thumbnails, the walk the batch window
# runs) against vipsthumbnail (one process for every file) and ImageMagick's -thumbnail (one
# process a file), on a folder of photos of 3000 x 2000 at JPEG quality 90, each making
# 200 x 150 thumbnails at quality 90. Every round runs ours, vips and ImageMagick in turn, so a
# change in the machine's speed touches all three; the figures are the medians of the per-round
# ratios of wall time (below 1 we are faster), each with the load average of its rounds beside it.
# Last, the lowest PSNR of our thumbnails against ImageMagick's.
#
#   bench/batch_thumbnails_vs_tools.sh [BUILD_DIR] [PHOTOS] [RUNS]
set -eu
build=${1:-build}
count=${2:-200}
runs=${3:-5}
ours="$build/bench/batch_thumbnails"
[ -x "$ours" ] || { echo "no $ours: build it first (cmake --build $build --target batch_thumbnails)" >&2; exit 2; }
command -v vipsthumbnail >/dev/null || { echo "vipsthumbnail is missing (libvips-tools)" >&2; exit 2; }
command -v convert >/dev/null || { echo "ImageMagick is missing" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
# Eight different photos, copied under many names (each is read and scaled anew).
i=0
while [ "$i" -lt 8 ]; do
    convert -size 1500x1000 -seed "$i" plasma:fractal -resize 3000x2000! -blur 0x1 -attenuate 0.3 \
        +noise Gaussian -quality 90 "$work/seed$i.jpg"
    i=$((i + 1))
done
mkdir "$work/photos" "$work/ours" "$work/vips" "$work/magick"
i=0
while [ "$i" -lt "$count" ]; do
    cp "$work/seed$((i % 8)).jpg" "$work/photos/photo_$(printf %03d "$i").jpg"
    i=$((i + 1))
done

now() { date +%s%N; }
load() { cut -d' ' -f1 /proc/loadavg; }
wall() {   # nanoseconds of one run
    s=$(now)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    e=$(now)
    echo $((e - s))
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
run_ours() { rm -rf "$work/ours"; mkdir "$work/ours"; "$ours" "$work/photos" "$work/ours" 200 150; }
run_vips() {
    rm -rf "$work/vips"; mkdir "$work/vips"
    vipsthumbnail --size 200x150 -o "$work/vips/%s.jpg[Q=90]" "$work"/photos/*.jpg
}
run_magick() {
    rm -rf "$work/magick"; mkdir "$work/magick"
    for f in "$work"/photos/*.jpg; do
        convert "$f" -thumbnail 200x150 -quality 90 "$work/magick/$(basename "$f")" || return 1
    done
}

run_ours; run_vips   # warm the file cache
: > "$work/a"; : > "$work/v"; : > "$work/m"; : > "$work/rv"; : > "$work/rm"; : > "$work/lv"; : > "$work/lm"
i=0
while [ "$i" -lt "$runs" ]; do
    lv=$(load)
    a=$(wall run_ours)
    v=$(wall run_vips)
    lm=$(load)
    m=$(wall run_magick)
    echo "$a" >> "$work/a"; echo "$v" >> "$work/v"; echo "$m" >> "$work/m"
    echo "$lv" >> "$work/lv"; echo "$lm" >> "$work/lm"
    awk -v a="$a" -v b="$v" 'BEGIN { print a / b }' >> "$work/rv"
    awk -v a="$a" -v b="$m" 'BEGIN { print a / b }' >> "$work/rm"
    i=$((i + 1))
done

ms() { median < "$1" | awk '{ printf "%.0f", $1 / 1e6 }'; }
printf '%s photos of 3000 x 2000, %s runs, %s cores\n' "$count" "$runs" "$(nproc)"
printf '%-12s %10s %10s %10s %8s\n' peer ours_ms peer_ms ours/peer load
printf '%-12s %10s %10s %10.2f %8s\n' vipsthumb "$(ms "$work/a")" "$(ms "$work/v")" "$(median < "$work/rv")" "$(median < "$work/lv")"
printf '%-12s %10s %10s %10.2f %8s\n' magick "$(ms "$work/a")" "$(ms "$work/m")" "$(median < "$work/rm")" "$(median < "$work/lm")"

worst=
for f in "$work"/ours/*.jpg; do
    p=$(compare -metric PSNR "$f" "$work/magick/$(basename "$f")" null: 2>&1 || true)
    worst=$(printf '%s\n%s\n' "$p" "$worst" | grep -v '^$' | sort -g | head -1)
done
printf 'lowest PSNR of our thumbnails against ImageMagick: %s dB\n' "$worst"
