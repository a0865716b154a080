#!/bin/sh
# Times our JPEG reader against libjpeg-turbo's djpeg on a 4000 x 3000 photo at quality 90,
# baseline and progressive, each as a whole process (djpeg writes to /dev/null, ours keeps the
# picture in memory): the reader alone (jpeg_decode) and the reader as the designer reaches it,
# through PxImage::Load with every codec library linked (jpeg_load). Each runs in turn with
# djpeg, so a change in the machine's speed touches both; the figure is the median of the
# per-pair ratios of wall time (ours / djpeg; below 1 we are faster), with the median load
# average of its runs beside it. Also prints our peak memory over the size of the pixel block.
#
#   bench/jpeg_vs_djpeg.sh [BUILD_DIR] [RUNS]
set -eu
build=${1:-build}
runs=${2:-11}
for p in jpeg_decode jpeg_load; do
    [ -x "$build/bench/$p" ] || { echo "no $build/bench/$p: build it first (cmake --build $build --target $p)" >&2; exit 2; }
done
command -v djpeg >/dev/null || { echo "djpeg is missing (libjpeg-turbo-progs)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (time)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
/usr/bin/convert -size 4000x3000 -seed 7 plasma:fractal -blur 0x1 -attenuate 0.3 +noise Gaussian -depth 8 "$work/photo.ppm"
cjpeg -quality 90 "$work/photo.ppm" > "$work/base.jpg"
cjpeg -quality 90 -progressive "$work/photo.ppm" > "$work/prog.jpg"
block=$((4000 * 3000 * 3))

now() { date +%s%N; }
wall() {   # nanoseconds of one run
    s=$(now)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    e=$(now)
    echo $((e - s))
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-18s %10s %10s %12s %14s %8s\n' file ours_ms djpeg_ms ours/djpeg peak/block load
for prog in jpeg_decode jpeg_load; do
    ours="$build/bench/$prog"
    for f in base prog; do
        jpg="$work/$f.jpg"
        "$ours" "$jpg"; djpeg -outfile /dev/null "$jpg"   # warm the file cache
        : > "$work/a"; : > "$work/b"; : > "$work/r"; : > "$work/l"
        i=0
        while [ "$i" -lt "$runs" ]; do
            cut -d' ' -f1 /proc/loadavg >> "$work/l"
            a=$(wall "$ours" "$jpg")
            b=$(wall djpeg -outfile /dev/null "$jpg")
            echo "$a" >> "$work/a"; echo "$b" >> "$work/b"
            awk -v a="$a" -v b="$b" 'BEGIN { print a / b }' >> "$work/r"
            i=$((i + 1))
        done
        peak=$(/usr/bin/time -f %M "$ours" "$jpg" 2>&1 >/dev/null | tail -1)
        label=$f; [ "$prog" = jpeg_load ] && label="$f (Load)"
        printf '%-18s %10.1f %10.1f %12.2f %14.2f %8s\n' "$label" \
            "$(median < "$work/a" | awk '{ print $1 / 1e6 }')" "$(median < "$work/b" | awk '{ print $1 / 1e6 }')" \
            "$(median < "$work/r")" "$(awk -v k="$peak" -v b="$block" 'BEGIN { print k * 1024 / b }')" \
            "$(median < "$work/l")"
    done
done
