#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a release build with
# warnings as errors; its Debian package checked as a distribution would
# (lintian, hardening, manual page, AppStream), installed, walked through and
# removed; the Windows program under Wine, the 32-bit file users run (once:
# the sanitizers have nothing to add there); then a build with the address,
# leak and undefined-behaviour sanitizers. Last, a few seconds of each fuzz
# target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake --preset ci >/dev/null
cmake --build --preset ci
ctest --preset ci
bash tools/check_package.sh build/ci
bash tools/test_package.sh build/ci
cmake --preset windows >/dev/null
cmake --build --preset windows
echo "Wine tests: the 32-bit program in each, the 64-bit build in its walk-through:"
python3 tests/wine/wine32.py --how build/windows/app/trezvanik.exe build/windows/wine64/app/trezvanik.exe
ctest --preset windows
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
ctest --preset sanitize
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
ctest --preset fuzz
