#!/bin/sh
# Prints the longest time the windows leave a screen reader's question unanswered (asked again
# and again from another process) while "转换为GIF帧" turns a 60-frame animation inserted into a
# 4000x3000 photo into frames, how long that takes and the designer's peak memory. The designer
# runs on two processors, on a display of its own (Xvfb).
#
#   bench/answering_frames.sh [BUILD_DIR] [ROUNDS] [FOLDER]
#
# BUILD_DIR defaults to build (it must hold bin/Tesvan), ROUNDS to 3. The pictures are made in
# FOLDER and kept there for the next run; without it, in a temporary folder removed at the end.
set -eu

build=${1:-build}
rounds=${2:-3}
[ -x "$build/bin/Tesvan" ] || { echo "no $build/bin/Tesvan: build the designer first" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
bin="$(cd "$build" && pwd)/bin"
keep=${3:-}
if [ -n "$keep" ]; then
    mkdir -p "$keep"
    work=$(cd "$keep" && pwd)
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT INT TERM
fi
mkdir -p "$work/insert"
[ -f "$work/photo.jpg" ] || convert -size 4000x3000 "xc:rgb(200,180,60)" -attenuate 0.3 +noise Gaussian \
    -quality 90 "$work/photo.jpg"
if [ ! -f "$work/insert/anim.gif" ]; then
    set -- -delay 5
    i=0
    while [ "$i" -lt 60 ]; do
        set -- "$@" -size 320x240 "xc:rgb($((i * 4)),$((255 - i * 4)),128)"
        i=$((i + 1))
    done
    convert "$@" -loop 0 "$work/insert/anim.gif"
fi
[ -f "$work/insert/other.png" ] || convert -size 10x10 xc:white "$work/insert/other.png"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
r=0
while [ "$r" -lt "$rounds" ]; do
    BENCH_CPUS=0,1 dbus-run-session -- /usr/bin/python3 "$here/answering_frames.py" "$bin" "$work" \
        2>/dev/null | grep "longest wait" || true
    r=$((r + 1))
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
