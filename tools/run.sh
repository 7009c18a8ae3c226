#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program. On a desktop it
# simply runs there; without a display it runs on a virtual one with a tray,
# opens each dialog once and saves screenshots (see tools/run-demo.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake --preset default >/dev/null
exec sh tools/run-demo.sh "$PWD/build/default" "${1:-$PWD/build/default/demo-screenshots}"
