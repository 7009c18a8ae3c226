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
  # The 32-bit file users download. Where the kernel runs no 32-bit code,
  # Wine's 32-bit loader runs under qemu-i386 (tests/wine/wine32.py).
  exe=$PWD/build/windows/app/trezvanik.exe
  if [ -n "${DISPLAY:-}" ]; then
    # On this desktop, in the user's own Wine prefix.
    read -r loader vars < <(python3 tests/wine/wine32.py "$PWD/build/windows/wine32-loader")
    exec env $vars "$loader" "$exe"
  fi
  exec python3 tools/run_wine_demo.py --exe "$exe" --probe "$PWD/build/windows/host/x11probe" \
    --out "${1:-$PWD/build/windows/demo-screenshots}"
fi
cmake --preset default >/dev/null
exec sh tools/run-demo.sh "$PWD/build/default" "${1:-$PWD/build/default/demo-screenshots}"
