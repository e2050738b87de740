#!/usr/bin/env bash
# The benchmark command: sets up what is missing, builds, prepares the build tree's private Wine
# prefix, runs the Windows benchmarks in it and the native codec benchmark, and prints one table of
# ratios (ours / baseline, medians of interleaved trials) under a line describing the machine. A case
# that could not be measured reads FAILED, says why on stderr, and makes the exit status 1.
#   tools/bench.sh [trials]      (default 11; the 10,000-path cases run at most 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
trials=${1:-11}

./tools/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target orvpicker prefix_warmup orv_bench orv_bench_peer orv_reference \
    orv_limited >/dev/null
cmake --preset native >/dev/null
cmake --build --preset native --target codec_bench >/dev/null

bin=build/windows/bin
prefix=$root/build/windows/wineprefix
rows=$(mktemp)
./tools/wine-prefix.sh "$prefix" "$bin/orvpicker.dll" "$bin/prefix_warmup.exe" >/dev/null
trap 'rm -f "$rows"; ./tools/wine-stop.sh "$prefix"' EXIT

status=0
WINEPREFIX=$prefix ./tools/wine-run.sh "$bin/orv_bench.exe" --trials "$trials" </dev/null | tr -d '\r' >"$rows" ||
    status=1
./build/native/codec_bench/codec_bench </dev/null >>"$rows" || status=1

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
memory=$(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
echo "Machine: $cpu, $(nproc) cores, $memory memory, $(wine --version 2>/dev/null), Linux $(uname -r)"
echo "Trials: $trials interleaved (10,000-path cases and memory: $((trials < 3 ? trials : 3))); ratio = ours / baseline" \
     "(row 5: codec throughput / the faster baseline's)"
echo
# Sorted by row, then set in columns.
{ printf 'row\tcase\tours\tbaseline\tratio\ttarget\tmet\n'; sort -s -t $'\t' -k1,1n "$rows"; } |
    awk -F '\t' '{ for (i = 1; i <= NF; i++) { cell[NR, i] = $i; if (length($i) > width[i]) width[i] = length($i) }
                   if (NF > fields) fields = NF }
                 END { for (r = 1; r <= NR; r++) { line = ""
                           for (i = 1; i <= fields; i++) line = line sprintf("%-*s  ", width[i], cell[r, i])
                           sub(/ +$/, "", line); print line } }'
exit $status
