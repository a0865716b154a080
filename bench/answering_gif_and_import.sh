#!/bin/sh
# Prints the longest time the designer leaves a screen reader's question unanswered (asked again
# and again from another process) while the GIF maker's 插入图片 puts a 640x480 photo on top of
# the 60 frames of a GIF beside a day's photos, and while 导入相片 brings 60 camera photos
# (4000x3000) into the template panel, which fills a template with them; each ROUNDS times, on a
# display of its own (Xvfb).
#
#   bench/answering_gif_and_import.sh [BUILD_DIR] [ROUNDS] [FOLDER]
#
# BUILD_DIR defaults to build (it must hold bin/Tesvan), ROUNDS to 3. The day is 20 photos of
# 4000x3000. The pictures are made in FOLDER and kept there for the next run (making them takes
# minutes); without it, in a temporary folder removed at the end.
set -eu

build=${1:-build}
rounds=${2:-3}
[ -x "$build/bin/Tesvan" ] || { echo "no $build/bin/Tesvan: build the designer first" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
bin="$(cd "$build" && pwd)/bin"
if [ -n "${3:-}" ]; then
    mkdir -p "$3"
    work=$(cd "$3" && pwd)
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT INT TERM
fi
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
for action_beside in "5 1" "6 0"; do
    set -- $action_beside
    i=0
    while [ "$i" -lt "$rounds" ]; do
        dbus-run-session -- /usr/bin/python3 "$here/../tests/shell/gui/answering_test.py" "$bin" \
            bench 20 4000x3000 "$work" "$1" "$2" 2>/dev/null | grep "longest wait" || true
        i=$((i + 1))
    done
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
