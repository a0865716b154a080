#!/bin/sh
# Resident size of the designer after opening COUNT photos and closing them all, twice
# (bench/memory_after_close.py).
#
#   bench/memory_after_close.sh [BUILD_DIR] [COUNT] [WIDTHxHEIGHT]
set -e
build=${1:-build}
count=${2:-30}
size=${3:-1600x1200}
[ -x "$build/bin/Tesvan" ] || { echo "build $build/bin/Tesvan first"; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
export GDK_BACKEND=x11 GTK_MODULES=gail:atk-bridge
exec dbus-run-session -- /usr/bin/python3 "$here/memory_after_close.py" "$(cd "$build/bin" && pwd)" "$count" "$size"
