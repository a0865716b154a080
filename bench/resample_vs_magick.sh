#!/bin/sh
# Times our resizes, rotations and error-diffusion reduction against ImageMagick and vips on
# the same 4000 x 3000 PPM picture, each as a whole process (reading and writing the picture
# included), and prints the median wall time of each and the ratios ours / theirs.
#
#   bench/resample_vs_magick.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR defaults to build (it must hold bench/resample_bench); RUNS defaults to 5.
# Debian's ImageMagick policy caps its pixel cache at 256 MiB of memory, so its enlargements to
# 8000 x 6000 spill to disk and take minutes: they run once (MAGICK_UP_RUNS, 0 skips them).
set -eu

build=${1:-build}
runs=${2:-5}
magick_up_runs=${MAGICK_UP_RUNS:-1}
ours="$build/bench/resample_bench"
[ -x "$ours" ] || { echo "no $ours: build the benchmarks first" >&2; exit 2; }
command -v vips >/dev/null || { echo "vips is missing (libvips-tools)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
in="$work/in.ppm"
/usr/bin/convert -size 4000x3000 -seed 1 plasma:fractal -depth 8 "$in"

now() { date +%s%N; }

# Median wall seconds of a command run $runs times.
median() {
    n=$1
    shift
    [ "$n" -gt 0 ] || { echo 0; return 0; }
    times=""
    i=0
    while [ "$i" -lt "$n" ]; do
        start=$(now)
        "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
        end=$(now)
        times="$times $(( (end - start) / 1000 ))"
        i=$((i + 1))
    done
    echo "$times" | tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { printf "%.3f", v[int((NR + 1) / 2)] / 1e6 }'
}

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'
}

printf "%-26s %9s %9s %9s %10s %10s\n" operation ours magick vips ours/magick ours/vips
compare() {
    op=$1
    magick=$2
    vipsop=$3
    magick_runs=$runs
    case $op in *-up) magick_runs=$magick_up_runs ;; esac
    t_ours=$(median "$runs" "$ours" --run "$op" "$in" "$work/ours.ppm")
    # shellcheck disable=SC2086
    t_magick=$(median "$magick_runs" /usr/bin/convert "$in" $magick "$work/magick.ppm")
    t_vips=0
    if [ -n "$vipsop" ]; then
        # shellcheck disable=SC2086
        t_vips=$(median "$runs" vips $vipsop)
    fi
    show() { [ "$1" = 0 ] && echo - || echo "$1"; }
    printf "%-26s %9s %9s %9s %10s %10s\n" "$op" "$t_ours" "$(show "$t_magick")" "$(show "$t_vips")" \
        "$(ratio "$t_ours" "$t_magick")" "$(ratio "$t_ours" "$t_vips")"
}

out="$work/vips.ppm"
compare resample-area-down "-filter Box -resize 1000x750" "reduce $in $out 4 4 --kernel linear"
compare resampleex-bilinear-down "-filter Triangle -resize 1000x750" "resize $in $out 0.25 --kernel linear"
compare resampleex-bicubic-down "-filter Catrom -resize 1000x750" "resize $in $out 0.25 --kernel cubic"
compare resampleex-bicubic-half "-filter Catrom -resize 2000x1500" "resize $in $out 0.5 --kernel cubic"
compare resample-bilinear-up "-filter Triangle -resize 8000x6000" "resize $in $out 2 --kernel linear"
compare resampleex-bilinear-up "-filter Triangle -resize 8000x6000" "resize $in $out 2 --kernel linear"
compare resampleex-bicubic-up "-filter Catrom -resize 8000x6000" "resize $in $out 2 --kernel cubic"
compare rotate-90 "-rotate 90" "rot $in $out d90"
compare rotate-30 "-rotate 30" "rotate $in $out 30"
compare decreasebpp-diffusion "-dither FloydSteinberg -remap netscape:" ""
