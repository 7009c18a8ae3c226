#!/usr/bin/env bash
# A few seconds of one fuzz target, seeded from the committed corpus. New
# inputs go to a scratch folder so the corpus stays as committed.
set -euo pipefail
exe=$1 corpus=$2 work=$3 dict=${4:-}
rm -rf "$work" && mkdir -p "$work/new"
args=(-max_total_time="${FUZZ_SECONDS:-5}" -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$work/" -print_final_stats=1)
[ -n "$dict" ] && args+=(-dict="$dict")
exec "$exe" "${args[@]}" "$work/new" "$corpus"
