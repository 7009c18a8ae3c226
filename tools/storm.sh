#!/usr/bin/env bash
# The long storm, niced, in the sanitizer build:
#   bash tools/storm.sh            # 1,000 seeds of 1,000 events
#   bash tools/storm.sh 0 50 200   # first seed, seeds, events per seed
set -euo pipefail
cd "$(dirname "$0")/.."
first=${1:-0} seeds=${2:-1000} events=${3:-1000}
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize --target storm >/dev/null
export ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1
exec nice -n 19 build/sanitize/tests/storm --first "$first" --seeds "$seeds" --events "$events"
