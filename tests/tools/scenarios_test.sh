#!/usr/bin/env bash
# The example hosts' scenarios, served by the reference picker choosing by itself:
#   scenarios_test.sh PREFIX BIN_DIR TOOLS_DIR
set -uo pipefail
export WINEPREFIX=$(realpath -m "$1")
bin=$(realpath "$2")
tools=$(realpath "$3")
win() { echo "Z:$(echo "$1" | sed 's|/|\\|g')"; }
export ORVPICK_EXE=$(win "$bin/orv_reference.exe")
failures=0
check() { # scenario, extra, expected line
    local out
    out=$(ORVPICK_EXTRA="$2" "$tools/wine-run.sh" "$bin/scenario_host.exe" "$1" </dev/null 2>/dev/null | tr -d '\r')
    if grep -qxF "$3" <<<"$out"; then
        echo "ok: $1 gives '$3'"
    else
        echo "FAILED: $1 did not give '$3'; it printed:"
        echo "$out"
        failures=$((failures + 1))
    fi
}
check open-many '--choose C:\windows\win.ini --choose C:\windows\system.ini' 'picked: C:\windows\system.ini'
check save '--choose C:\windows\temp\scenario-notes' 'picked: C:\windows\temp\scenario-notes.txt'
check folder '--choose C:\windows\temp' 'picked: C:\windows\temp'
check open-many '--cancel' 'Show returned 800704c7'
echo "$failures failed"
[ "$failures" -eq 0 ]
