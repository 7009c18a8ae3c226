#!/usr/bin/env bash
# A long run of one libFuzzer target, niced, seeded from the committed corpus:
#   bash tools/fuzz.sh fuzz_layout 10000000
# Targets: fuzz_layout, fuzz_ico, fuzz_bmp, fuzz_form. New inputs and any
# crash land in build/fuzz/long/TARGET/; the last lines give the figures.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?target} runs=${2:-10000000}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
case $target in
  fuzz_layout) corpus=layout dict=(-dict=tests/fuzz/layout.dict) ;;
  fuzz_form) corpus=form dict=(-dict=tests/fuzz/layout.dict) ;;
  fuzz_ico) corpus=ico dict=() ;;
  fuzz_bmp) corpus=bmp dict=() ;;
  *) echo "unknown target $target" >&2; exit 2 ;;
esac
work=build/fuzz/long/$target
mkdir -p "$work/corpus"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
exec nice -n 19 build/fuzz/tests/fuzz/"$target" -runs="$runs" "${dict[@]}" -rss_limit_mb=2048 -timeout=120 \
  -artifact_prefix="$work/" -print_final_stats=1 "$work/corpus" "tests/fuzz/corpus/$corpus"
