#!/bin/sh
# Times the filters of filters_bench against ImageMagick and vips on the same 4000x3000
# picture and prints the ratios (ours / theirs; below 1 means we are faster).
#
# ImageMagick reads a memory-mapped MPC copy and writes to null:, vips reads and writes its own
# .v format, so their figures are mostly the operation itself; each is the best of three runs.
# Usage: bench/filters_vs_magick.sh [build folder]   (default: build)
set -e
cd "$(dirname "$0")/.."
build=${1:-build}
bench="$build/bench/filters_bench"
[ -x "$bench" ] || { echo "build $bench first" >&2; exit 1; }
command -v vips >/dev/null || { echo "vips (libvips-tools) is missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A busy picture: plasma noise, the same pixels for all three.
/usr/bin/convert -size 4000x3000 -seed 7 plasma:fractal -depth 8 -type TrueColor "BMP3:$work/in.bmp"
/usr/bin/convert "$work/in.bmp" "$work/in.mpc"
/usr/bin/convert "$work/in.bmp" "$work/in.png"
vips copy "$work/in.png" "$work/in.v"
printf '3 3 16 0\n1 2 1\n2 4 2\n1 2 1\n' > "$work/k.mat"

best() {   # best wall time in seconds of three runs of a command
    b=""
    for i in 1 2 3; do
        s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N)
        t=$(awk -v s="$s" -v e="$e" 'BEGIN { printf "%.4f", e - s }')
        if [ -z "$b" ] || awk -v t="$t" -v b="$b" 'BEGIN { exit !(t < b) }'; then b=$t; fi
    done
    echo "$b"
}

ours() {   # seconds per run of one benchmark, from Google Benchmark's real time in ms
    TESVAN_BENCH_INPUT="$work/in.bmp" "$bench" --benchmark_filter="^$1/" --benchmark_min_time=1 \
        --benchmark_format=csv 2>/dev/null | awk -F, -v n="$1/real_time" '$1 ~ n && $3 > 0 { printf "%.4f", $3 / 1000 }'
}

magick() { best /usr/bin/convert "$work/in.mpc" "$@" null:; }
vipsrun() { op=$1; shift; best vips "$op" "$work/in.v" "$work/out.v" "$@"; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "-" || b <= 0) print "-"; else printf "%.2f", a / b }'; }

row() {   # name, ours, magick, vips
    printf '%-16s %9s %9s %9s %9s %9s\n' "$1" "${2:--}" "$3" "$4" "$(ratio "$2" "$3")" "$(ratio "$2" "$4")"
}

printf '%-16s %9s %9s %9s %9s %9s\n' operation ours_s magick_s vips_s ours/im ours/vips
row GaussianBlur5 "$(ours GaussianBlur5)" "$(magick -gaussian-blur 5x2.75)" "$(vipsrun gaussblur 2.75)"
row GaussianBlur20 "$(ours GaussianBlur20)" "$(magick -gaussian-blur 20x10.25)" "$(vipsrun gaussblur 10.25)"
row Median3 "$(ours Median3)" "$(magick -statistic Median 3x3)" "$(vipsrun rank 3 3 4)"
row Convolve3x3 "$(ours Convolve3x3)" \
    "$(magick -define convolve:scale=! -morphology Convolve '3x3: 1,2,1 2,4,2 1,2,1')" \
    "$(vipsrun conv "$work/k.mat" --precision integer)"
row Saturate "$(ours Saturate)" "$(magick -modulate 100,140,100)" "-"
row Gamma "$(ours Gamma)" "$(magick -gamma 2.2)" "$(vipsrun gamma --exponent 2.2)"
row RotateEx30 "$(ours RotateEx30)" "$(magick -background none -rotate 30)" "$(vipsrun rotate 30)"
