#!/usr/bin/env bash
# The benchmark's smoke run (docs/benchmarks.md): every row of orv_bench.exe runs once at its smallest
# size and must end and print its lines; the figures are not judged.
#   bench_smoke_test.sh PREFIX BIN_DIR TOOLS_DIR
set -uo pipefail
export WINEPREFIX=$(realpath -m "$1")
bin=$(realpath "$2")
tools=$(realpath "$3")
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$tools/wine-run.sh" "$bin/orv_bench.exe" --smoke </dev/null >"$out"
status=$?
tr -d '\r' <"$out"
failures=0
if [ "$status" -ne 0 ]; then
    echo "FAILED: orv_bench.exe --smoke exited with $status"
    failures=1
fi
for row in 1 2 3 4 6 7 8 9 10; do
    if ! tr -d '\r' <"$out" | awk -F '\t' -v row="$row" '$1 == row && NF == 7 && $7 != "FAILED" { found = 1 }
                                                      END { exit !found }'; then
        echo "FAILED: row $row printed no measured line"
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ]
