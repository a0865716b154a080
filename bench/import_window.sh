#!/bin/sh
# Opens the picture import window on a folder of 200 photo-sized JPEG pictures made by
# ImageMagick and prints how the window answered clicks while its thumbnails were made, on a
# display of its own (Xvfb).
#
#   bench/import_window.sh [BUILD_DIR] [PICTURES] [SIZE]
#
# BUILD_DIR defaults to build (it must hold bench/import_window); PICTURES defaults to 200,
# SIZE (the pictures' width x height) to 1600x1200.
set -eu

build=${1:-build}
count=${2:-200}
size=${3:-1600x1200}
ours="$build/bench/import_window"
[ -x "$ours" ] || { echo "no $ours: build the benchmarks first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
# Eight different pictures, copied under 200 names (each is read and scaled anew).
i=0
while [ "$i" -lt 8 ]; do
    convert -size "$size" "gradient:hsb($((i * 45)),80%,90%)-hsb($((i * 45 + 120)),60%,40%)" \
        -swirl $((i * 40)) -quality 88 "$work/seed$i.jpg"
    i=$((i + 1))
done
mkdir "$work/pictures"
i=0
while [ "$i" -lt "$count" ]; do
    cp "$work/seed$((i % 8)).jpg" "$work/pictures/photo_$(printf %03d "$i").jpg"
    i=$((i + 1))
done

xvfb-run -a -s "-screen 0 1600x1000x24" "$ours" "$work/pictures"
