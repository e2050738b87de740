#!/usr/bin/env bash
# The load test at a larger scale (its counts times ORV_LOAD_SCALE, default 10), outside the normal
# test run because it takes minutes. Builds the windows preset first; uses the build tree's prefix.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=build/windows
cmake --build --preset windows --target load_test
prefix="$root/$build/wineprefix"
"$root/tools/wine-prefix.sh" "$prefix" "$build/bin/orvpicker.dll" "$build/bin/prefix_warmup.exe"
trap '"$root/tools/wine-stop.sh" "$prefix"' EXIT
ORV_LOAD_SCALE="${ORV_LOAD_SCALE:-10}" WINEPREFIX="$prefix" "$root/tools/wine-run.sh" "$build/bin/load_test.exe" "$@"
