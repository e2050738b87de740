#!/usr/bin/env bash
# The example hosts' outcomes in words and exit codes (0 picked, 1 cancelled, 2 error), served by the
# reference picker choosing by itself, or by the system's dialog when no file manager is found; Wine's
# notice about the volume of a picked file's shortcut stays off the error stream:
#   scenarios_test.sh PREFIX BIN_DIR TOOLS_DIR
set -uo pipefail
export WINEPREFIX=$(realpath -m "$1")
bin=$(realpath "$2")
tools=$(realpath "$3")
win() { echo "Z:$(echo "$1" | sed 's|/|\\|g')"; }
export ORVPICK_EXE=$(win "$bin/orv_reference.exe")
failures=0
err=$(mktemp)
trap 'rm -f "$err"' EXIT
check() { # host and its argument, extra, exit code, expected lines...
    local out code host=$1 extra=$2 wanted=$3 line
    shift 3
    out=$(ORVPICK_EXTRA="$extra" "$tools/wine-run.sh" "$bin/${host% *}.exe" "${host#* }" </dev/null 2>"$err" |
        tr -d '\r')
    code=${PIPESTATUS[0]}
    if grep -q '^wine: Read access denied for device' "$err"; then
        echo "FAILED: $host ($extra) printed Wine's volume notice:"
        cat "$err"
        failures=$((failures + 1))
        return
    fi
    for line in "$@"; do
        if ! grep -qxF -- "$line" <<<"$out"; then
            echo "FAILED: $host ($extra) did not give '$line'; it printed:"
            echo "$out"
            failures=$((failures + 1))
            return
        fi
    done
    if [ "$code" -ne "$wanted" ]; then
        echo "FAILED: $host ($extra) exited with $code, not $wanted"
        failures=$((failures + 1))
        return
    fi
    echo "ok: $host ($extra) gives '$*', exit code $code"
}
check 'scenario_host open-many' '--choose C:\windows\win.ini --choose C:\windows\system.ini' 0 \
    'Show: picked (00000000)' 'picked: C:\windows\win.ini' 'picked: C:\windows\system.ini'
check 'scenario_host save' '--choose C:\windows\temp\scenario-notes' 0 'picked: C:\windows\temp\scenario-notes.txt'
check 'scenario_host folder' '--choose C:\windows\temp' 0 'picked: C:\windows\temp'
check 'scenario_host open-many' '--cancel' 1 'Show: cancelled (800704c7)'
check 'example_host --pick' '--choose C:\windows\win.ini' 0 'Show: picked (00000000)' 'picked: C:\windows\win.ini'
check 'example_host --pick' '--cancel' 1 'Show: cancelled (800704c7)'

# No file manager to be found: the system's dialog serves (closed by the host), and the host says why in
# the library's own words.
missing='C:\windows\temp\no-such-orv.exe'
ORVPICK_EXE=$missing check 'example_host --system-dialog' '' 1 \
    'the dialog on screen is served by C:\windows\system32\comdlg32.dll' \
    "the system's dialog served it because no file manager was found; ORVPICK_EXE: $missing (does not exist);\
 beside the library: $(win "$bin/orv.exe") (does not exist)" \
    'Show: cancelled (800704c7)'
echo "$failures failed"
[ "$failures" -eq 0 ]
