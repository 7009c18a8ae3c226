#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a release build with
# warnings as errors; its Debian package checked as a distribution would
# (lintian, hardening, manual page, AppStream), installed, walked through and
# removed; the Windows program under Wine (once: the sanitizers have nothing
# to add there); then a build with the address, leak and undefined-behaviour
# sanitizers. Last, a few seconds of each fuzz target.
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
ctest --preset windows
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
ctest --preset sanitize
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
ctest --preset fuzz
