#!/bin/sh
# Times ImageMagick compositing the layers of the compositor benchmark's 2000 x 2000 design
# (picture, layers with alpha, shadows, frame corners; the text layer has no counterpart) into
# one picture held in memory, and prints its median time beside our compositor's time per
# frame at zoom 1 and 0.5, per frame after a layer moved (drawn from the frame kept under it) and
# per flattening, each screen frame over a 60 Hz frame, and the frame at zoom 0.5 over the frame
# at zoom 1 (interleaved runs paired, with the load average beside it).
#
#   bench/compositor_vs_magick.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR defaults to build (it must hold bench/compositor_bench); RUNS defaults to 5.
set -eu

build=${1:-build}
runs=${2:-5}
ours="$build/bench/compositor_bench"
[ -x "$ours" ] || { echo "no $ours: build the benchmarks first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
"$ours" --dump "$work"

# ImageMagick reads its layers from memory-mapped MPC files, so the timing is the compositing
# and not the PNG decoding.
args=""
first=1
while read -r file x y; do
    mpc="${file%.png}.mpc"
    /usr/bin/convert "$file" "$mpc"
    if [ "$first" = 1 ]; then
        args="$mpc"
        first=0
    else
        args="$args $mpc -geometry +$x+$y -composite"
    fi
done < "$work/layers.txt"

now() { date +%s%N; }
times=""
i=0
while [ "$i" -lt "$runs" ]; do
    start=$(now)
    # shellcheck disable=SC2086
    /usr/bin/convert $args null: >/dev/null 2>&1
    end=$(now)
    times="$times $(( (end - start) / 1000 ))"
    i=$((i + 1))
done
magick=$(echo "$times" | tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { printf "%.1f", v[int((NR + 1) / 2)] / 1e3 }')

load() { cut -d' ' -f1 /proc/loadavg; }
load_before=$(load)
# The frames at zoom 1 and 0.5 run in interleaved repetitions; the i-th of each are paired for
# the ratio of the zoomed-out frame to the whole one, and the median of those ratios is taken.
"$ours" --benchmark_filter='BM_ScreenFrame' --benchmark_repetitions="$runs" \
    --benchmark_enable_random_interleaving=true --benchmark_format=csv 2>/dev/null > "$work/zoom.csv"
load_after=$(load)
zoom_ratio=$(awk -F, '
    $1 == "\"BM_ScreenFrame/100/real_time\"" { a[++n] = $3 }
    $1 == "\"BM_ScreenFrame/50/real_time\"" { b[++m] = $3 }
    END {
        k = 0
        for (i = 1; i <= n && i <= m; i++) r[++k] = b[i] / a[i]
        for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (r[j] < r[i]) { t = r[i]; r[i] = r[j]; r[j] = t }
        if (k) printf "%.2f", r[int((k + 1) / 2)]
    }' "$work/zoom.csv")

"$ours" --benchmark_format=csv 2>/dev/null | awk -F, -v magick="$magick" '
    /^"BM_/ { gsub(/"/, "", $1); t[$1] = $3 }
    END {
        printf "%-28s %12s\n", "composite of 20 layers", "ms"
        printf "%-28s %12.1f\n", "ours, screen at zoom 1", t["BM_ScreenFrame/100/real_time"]
        printf "%-28s %12.1f\n", "ours, screen at zoom 0.5", t["BM_ScreenFrame/50/real_time"]
        printf "%-28s %12.1f\n", "ours, moved layer, zoom 1", t["BM_MoveFrame/100/real_time"]
        printf "%-28s %12.1f\n", "ours, moved layer, zoom 0.5", t["BM_MoveFrame/50/real_time"]
        printf "%-28s %12.1f\n", "ours, flattened 2000x2000", t["BM_Flatten/real_time"]
        printf "%-28s %12.1f\n", "ImageMagick, 2000x2000", magick
        if (magick > 0)
            printf "%-28s %12.2f\n", "flattening ours/magick", t["BM_Flatten/real_time"] / magick
        # A screen frame beside the 16.7 ms of one frame at 60 Hz.
        printf "%-28s %12.2f\n", "zoom 1 frame / 60 Hz frame", t["BM_ScreenFrame/100/real_time"] / (1000 / 60)
        printf "%-28s %12.2f\n", "zoom 0.5 frame / 60 Hz frame", t["BM_ScreenFrame/50/real_time"] / (1000 / 60)
    }'
printf '%-28s %12s   (paired, median of %s; load %s before, %s after)\n' "zoom 0.5 frame / zoom 1 frame" \
    "$zoom_ratio" "$runs" "$load_before" "$load_after"
