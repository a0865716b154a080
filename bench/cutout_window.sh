#!/bin/sh
# Opens the cut-out editor on a 4000x3000 picture and presses its view buttons, on a display of
# its own (Xvfb), printing how long each step kept the window from answering.
#
#   bench/cutout_window.sh [BUILD_DIR]
set -eu
build=${1:-build}
ours="$build/bench/cutout_window"
[ -x "$ours" ] || { echo "no $ours: build the benchmarks first" >&2; exit 2; }
xvfb-run -a -s "-screen 0 1600x1000x24" "$ours"
