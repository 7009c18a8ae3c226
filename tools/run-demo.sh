#!/bin/sh
# Runs trezvanik. On a desktop (DISPLAY set) it simply starts the program.
# Without one it starts a virtual display with a tray, opens each dialog
# once, saves screenshots into a folder and ends the program through "Smalin".
#
#   tools/run-demo.sh [BUILD_DIR] [SCREENSHOT_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
build=${1:-$src/build}
out=${2:-$build/demo-screenshots}

if [ ! -d "$build" ] || [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
if [ -n "${DISPLAY:-}" ]; then
    cmake --build "$build" --target trezvanik >/dev/null
    exec "$build/app/trezvanik"
fi
cmake --build "$build" --target trezvanik x11probe >/dev/null
exec python3 "$here/run_demo.py" --exe "$build/app/trezvanik" --probe "$build/tests/e2e/x11probe" --out "$out"
