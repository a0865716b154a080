#!/bin/sh
# Prints the longest time the template editor leaves its window without an answer (asked again
# and again over X from another process) while 导入图片 of the picture dialog reads a photo of
# 6000x4000 and one of 4000x3000 made by ImageMagick: on the machine as it is, then with the
# editor on two processors beside two busy loops, on a display of its own (Xvfb) each run.
#
#   bench/pupu_import_answering.sh [BUILD_DIR] [ROUNDS] [FOLDER]
#
# BUILD_DIR defaults to build (it must hold bench/pupu_import_answering and bin/pupu), ROUNDS
# to 3. The photos are made in FOLDER and kept there for the next run; without it, in a
# temporary folder removed at the end.
set -eu

build=${1:-build}
rounds=${2:-3}
ours="$build/bench/pupu_import_answering"
[ -x "$ours" ] || { echo "no $ours: build the benchmarks first" >&2; exit 2; }
busy=""
keep=${3:-}
cleanup() {
    for pid in $busy; do kill "$pid" 2>/dev/null || true; done
    [ -n "$keep" ] || rm -rf "$work"
}
if [ -n "$keep" ]; then
    mkdir -p "$keep"
    work=$(cd "$keep" && pwd)
else
    work=$(mktemp -d)
fi
trap cleanup EXIT INT TERM
photo() {
    [ -f "$work/$1" ] || convert -size "$2" "gradient:#$3-#e09040" -attenuate 0.4 +noise Gaussian \
        -quality 90 "$work/$1"
}
photo a_6000x4000.jpg 6000x4000 006040
photo b_4000x3000.jpg 4000x3000 c00030

run() {
    r=0
    while [ "$r" -lt "$rounds" ]; do
        PUPU_BENCH_PHOTOS="$work" "$ours" 2>/dev/null | grep "longest wait" || true
        r=$((r + 1))
    done
}
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "quiet:"
run
# Two busy loops on the editor's two processors.
for n in 1 2; do
    taskset -c 0,1 sh -c 'while :; do :; done' &
    busy="$busy $!"
done
echo "two busy processors:"
export BENCH_CPUS=0,1
run
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
