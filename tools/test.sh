#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test twice: a release
# build with warnings as errors, then a build with the address, leak and
# undefined-behaviour sanitizers. The release build's Debian package is
# installed, walked through and removed in between.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake --preset ci >/dev/null
cmake --build --preset ci
ctest --preset ci
bash tools/test_package.sh build/ci
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
ctest --preset sanitize
