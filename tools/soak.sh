#!/usr/bin/env bash
# The long runs, outside the normal test run because they take minutes: the load test at a larger
# scale (its counts times ORV_LOAD_SCALE, default 10: 1,000 Shows in a row, eight threads of 20 Shows
# at once, ...) and the chaos runs over ORV_CHAOS_SEEDS seeds (default 400). Builds the windows preset
# first; uses the build tree's prefix.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=build/windows
cmake --build --preset windows --target load_test chaos_test orv_limited
prefix="$root/$build/wineprefix"
"$root/tools/wine-prefix.sh" "$prefix" "$build/bin/orvpicker.dll" "$build/bin/prefix_warmup.exe"
trap '"$root/tools/wine-stop.sh" "$prefix"' EXIT
ORV_LOAD_SCALE="${ORV_LOAD_SCALE:-10}" WINEPREFIX="$prefix" "$root/tools/wine-run.sh" "$build/bin/load_test.exe" "$@"
start=$(date +%s)
ORVTEST_CHAOS_SEEDS="${ORV_CHAOS_SEEDS:-400}" WINEPREFIX="$prefix" "$root/tools/wine-run.sh" \
    "$build/bin/chaos_test.exe" | tr -d '\r' | grep -v '^seed '
echo "chaos runs: $(( $(date +%s) - start )) s"
