#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program. On a desktop it
# simply runs there; without a display it runs on a virtual one with a tray,
# opens each dialog once and saves screenshots (see tools/run-demo.sh).
#
#   tools/run.sh [SCREENSHOT_DIR]             the Linux program
#   tools/run.sh --windows [SCREENSHOT_DIR]   trezvanik.exe under Wine
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
if [ "${1:-}" = "--windows" ]; then
  shift
  cmake --preset windows >/dev/null
  cmake --build --preset windows
  exe=$PWD/build/windows/app/trezvanik.exe arch=win32 loader=wine
  # Where the kernel runs no 32-bit code, Wine runs the 64-bit build.
  if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
    exe=$PWD/build/windows/wine64/app/trezvanik.exe arch=win64 loader=/usr/lib/wine/wine64
  fi
  if [ -n "${DISPLAY:-}" ]; then
    exec "$loader" "$exe"
  fi
  exec python3 tools/run_wine_demo.py --exe "$exe" --arch "$arch" --probe "$PWD/build/windows/host/x11probe" \
    --out "${1:-$PWD/build/windows/demo-screenshots}"
fi
cmake --preset default >/dev/null
exec sh tools/run-demo.sh "$PWD/build/default" "${1:-$PWD/build/default/demo-screenshots}"
