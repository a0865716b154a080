#!/bin/sh
# Prints the longest time the windows leave a screen reader's question unanswered (asked again
# and again from another process) while pictures arrive: twenty photos handed to the designer at
# once (eight 6000x4000, twelve 4000x3000), as a file manager passes a selection. The designer
# runs on two processors with two busy loops beside it, on a display of its own (Xvfb).
#
#   bench/answering_pictures.sh [BUILD_DIR] [ROUNDS] [FOLDER]
#
# BUILD_DIR defaults to build (it must hold bin/Tesvan), ROUNDS to 3. The photos are made in
# FOLDER and kept there for the next run (making them takes minutes); without it, in a temporary
# folder removed at the end.
set -eu

build=${1:-build}
rounds=${2:-3}
[ -x "$build/bin/Tesvan" ] || { echo "no $build/bin/Tesvan: build the designer first" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
bin="$(cd "$build" && pwd)/bin"
busy=""
cleanup() {
    for pid in $busy; do kill "$pid" 2>/dev/null || true; done
    [ -n "$keep" ] || rm -rf "$work"
}
keep=${3:-}
if [ -n "${3:-}" ]; then
    mkdir -p "$3"
    work=$(cd "$3" && pwd)
else
    work=$(mktemp -d)
fi
trap cleanup EXIT INT TERM
photo() {
    [ -f "$work/$1" ] || convert -size "$2" "gradient:#$3-#e09040" -attenuate 0.4 +noise Gaussian \
        -quality 90 "$work/$1"
}
i=0
while [ "$i" -lt 8 ]; do photo "big$i.jpg" 6000x4000 "$(printf %02d $((i * 30 % 100)))6040"; i=$((i + 1)); done
i=0
while [ "$i" -lt 12 ]; do photo "mid$i.jpg" 4000x3000 "c0$(printf %02d $((i * 7 % 100)))30"; i=$((i + 1)); done

# Two busy loops on the designer's two processors.
for n in 1 2; do
    taskset -c 0,1 sh -c 'while :; do :; done' &
    busy="$busy $!"
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
r=0
while [ "$r" -lt "$rounds" ]; do
    BENCH_CPUS=0,1 dbus-run-session -- /usr/bin/python3 "$here/answering_pictures.py" "$bin" selection "$work" \
        2>/dev/null | grep "longest wait" || true
    r=$((r + 1))
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
