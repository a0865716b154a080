#!/bin/sh
# Prints the longest time the designer leaves a screen reader's question unanswered (asked again
# and again from another process) while each slow action runs: opening a 60-frame GIF with its
# strip, 打印 of a 4000x3000 photo to a PDF file, 文件 › 保存 of it as PNG, and 保存GIF of 8 frames
# of 4000x3000; each beside nothing else and beside a day's photos, on a display of its own (Xvfb).
#
#   bench/answering_window.sh [BUILD_DIR] [PHOTOS] [SIZE] [FOLDER]
#
# BUILD_DIR defaults to build (it must hold bin/Tesvan); PHOTOS defaults to 6, SIZE (the photos'
# width x height) to 6000x4000 (24 megapixels). A whole day is 23 photos. The pictures are made
# in FOLDER and kept there for the next run (making a day's photos takes minutes); without it,
# in a temporary folder removed at the end.
set -eu

build=${1:-build}
photos=${2:-6}
size=${3:-6000x4000}
[ -x "$build/bin/Tesvan" ] || { echo "no $build/bin/Tesvan: build the designer first" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
bin="$(cd "$build" && pwd)/bin"
if [ -n "${4:-}" ]; then
    mkdir -p "$4"
    work=$(cd "$4" && pwd)
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT INT TERM
fi
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
# Each run has a session bus of its own: the accessibility bus ends with its display.
for action in 0 1 2 3; do
    for beside in 0 1; do
        dbus-run-session -- /usr/bin/python3 "$here/../tests/shell/gui/answering_test.py" "$bin" \
            bench "$photos" "$size" "$work" "$action" "$beside" 2>/dev/null | grep "longest wait" || true
    done
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
