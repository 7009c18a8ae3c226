#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a release build with
# warnings as errors (unit, scenario and end-to-end tests), then a build with
# the address and undefined-behaviour sanitizers (all but end-to-end).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake --preset ci >/dev/null
cmake --build --preset ci
ctest --preset ci
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
ctest --preset sanitize
