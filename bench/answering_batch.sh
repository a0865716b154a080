#!/bin/sh
# Prints the longest time the designer leaves a screen reader's question unanswered while 批量生成
# 缩略图 converts 150 pictures of 3000x2000 with 开始 pressed again 0.8 s after the first press
# (the second walk queued behind the first). The questions come one after another from the test's
# own process, a single thread with a bus connection of its own, on a display of its own (Xvfb).
# Each run prints its longest wait; last come the median of the runs and its ratio to the 1 s a
# window may take to answer (below 1 it answers in time), with the load average beside it.
#
#   bench/answering_batch.sh [BUILD_DIR] [RUNS] [FOLDER]
#
# The pictures are made in FOLDER and kept there for the next run; without it, in a temporary
# folder removed at the end.
set -eu

build=${1:-build}
runs=${2:-3}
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
waits="$work/waits"
: > "$waits"
loads=
i=0
while [ "$i" -lt "$runs" ]; do
    # Each run has a session bus of its own: the accessibility bus ends with its display.
    line=$(dbus-run-session -- /usr/bin/python3 "$here/../tests/shell/gui/answering_test.py" "$bin" \
        bench 0 0 "$work" 4 0 2>/dev/null | grep "longest wait" || true)
    echo "${line:-run $i: no figure (the walk did not end)}"
    echo "$line" | sed -n 's/.*longest wait for an answer \([0-9.]*\) s.*/\1/p' >> "$waits"
    loads="$loads $(cut -d' ' -f1 /proc/loadavg)"
    i=$((i + 1))
done
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
m=$(median < "$waits")
printf 'median of %s runs: longest wait %s s, %.2f of the 1 s bound; load average after each run:%s\n' \
    "$(wc -l < "$waits")" "$m" "$(awk -v m="$m" 'BEGIN { print m / 1.0 }')" "$loads"
