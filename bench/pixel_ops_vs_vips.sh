#!/bin/sh
# Times pixel operations on a 4000 x 3000 picture as whole processes beside their yardsticks:
# GaussianBlur radius 5 beside `vips gaussblur` (sigma 2.75, its .v files), RotateEx 30 degrees
# bicubic with edge overflow beside `vips similarity --interpolate bicubic` (both reading and
# writing the same PPM), and our Lanczos rotations with repeating overflows beside our own with
# transparent overflow. The designer's rotation job (an undo copy of the layer, then RotateEx 30
# degrees bicubic with transparent corners) runs beside `vips similarity` plus a copy of the
# input. Each pair runs in turn and the figure is the median of the per-pair ratios of wall time
# (below 1 the first is faster), with the median load average of its runs beside it; the blur
# also gets the ratio of peak memory.
#
#   bench/pixel_ops_vs_vips.sh [BUILD_DIR] [RUNS]
set -eu
build=${1:-build}
runs=${2:-7}
ours="$build/bench/pixel_ops"
[ -x "$ours" ] || { echo "no $ours: build it first (cmake --build $build --target pixel_ops)" >&2; exit 2; }
command -v vips >/dev/null || { echo "vips is missing (libvips-tools)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (time)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
in="$work/in.ppm"
/usr/bin/convert -size 4000x3000 -seed 7 plasma:fractal -depth 8 "$in"
vips copy "$in" "$work/in.v"

now() { date +%s%N; }
wall() {
    s=$(now)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    e=$(now)
    echo $((e - s))
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

# pair NAME "COMMAND A" "COMMAND B" [peak]: prints A's and B's median seconds and the ratio.
pair() {
    name=$1 a=$2 b=$3
    : > "$work/ta"; : > "$work/tb"; : > "$work/r"; : > "$work/l"
    i=0
    while [ "$i" -lt "$runs" ]; do
        cut -d' ' -f1 /proc/loadavg >> "$work/l"
        # shellcheck disable=SC2086
        ta=$(wall $a)
        # shellcheck disable=SC2086
        tb=$(wall $b)
        echo "$ta" >> "$work/ta"; echo "$tb" >> "$work/tb"
        awk -v a="$ta" -v b="$tb" 'BEGIN { print a / b }' >> "$work/r"
        i=$((i + 1))
    done
    mem="-"
    if [ "${4:-}" = peak ]; then
        # shellcheck disable=SC2086
        mem=$(awk -v a="$(peak $a)" -v b="$(peak $b)" 'BEGIN { printf "%.2f", a / b }')
    fi
    printf '%-34s %9.3f %9.3f %9.2f %9s %8s\n' "$name" "$(median < "$work/ta" | awk '{ print $1 / 1e9 }')" \
        "$(median < "$work/tb" | awk '{ print $1 / 1e9 }')" "$(median < "$work/r")" "$mem" "$(median < "$work/l")"
}

printf '%-34s %9s %9s %9s %9s %8s\n' "operation (A beside B)" A_s B_s A/B peak_A/B load
pair "GaussianBlur 5 / vips gaussblur" "$ours gaussianblur-5 $in $work/o.ppm" \
    "vips gaussblur $work/in.v $work/o.v 2.75" peak
pair "RotateEx 30 bicubic edge / vips" "$ours rotateex-30-bicubic-edge $in $work/o.ppm" \
    "vips similarity $in $work/o2.ppm --angle 30 --interpolate bicubic"
for rule in edge wrap mirror; do
    pair "RotateEx 30 Lanczos $rule / transparent" "$ours rotateex-30-lanczos-$rule $in $work/o.ppm" \
        "$ours rotateex-30-lanczos-transparent $in $work/o2.ppm"
done
copy_and_turn() { cp "$in" "$work/copy.ppm" && vips similarity "$in" "$work/o2.ppm" --angle 30 --interpolate bicubic; }
pair "Rotate job 30 bicubic / vips + copy" "$ours job-rotate-30-bicubic-transparent $in $work/o.ppm" copy_and_turn
