#!/usr/bin/env bash
# A 32-bit and a 64-bit host in one prefix: COM gives each the library of its own bitness, and both
# pick a file through the same 64-bit file manager (the reference picker, choosing by itself):
#   mixed_hosts_test.sh PREFIX BIN32_DIR BIN64_DIR TOOLS_DIR
set -uo pipefail
export WINEPREFIX=$(realpath -m "$1")
bin32=$(realpath "$2")
bin64=$(realpath "$3")
tools=$(realpath "$4")
win() { echo "Z:$(echo "$1" | sed 's|/|\\|g')"; }
export ORVPICK_EXE=$(win "$bin64/orv_reference.exe")
export ORVPICK_EXTRA='--choose C:\windows\win.ini'
failures=0
check() { # what, output, expected line
    if grep -qxF "$3" <<<"$2"; then
        echo "ok: $1"
    else
        echo "FAILED: $1: no line '$3' in:"
        echo "$2"
        failures=$((failures + 1))
    fi
}

# Both at once, so that they share the prefix's session as well as its registrations.
out32=$(mktemp)
out64=$(mktemp)
trap 'rm -f "$out32" "$out64"' EXIT
"$tools/wine-run.sh" "$bin32/example_host.exe" --pick </dev/null 2>/dev/null | tr -d '\r' >"$out32" &
"$tools/wine-run.sh" "$bin64/example_host.exe" --pick </dev/null 2>/dev/null | tr -d '\r' >"$out64" &
wait

report() { # bits, output file, library
    local out
    out=$(cat "$2")
    check "the $1-bit host gets $(basename "$3")" "$out" "Open dialog: served by $(win "$3")"
    check "the $1-bit host's Save dialog too" "$out" "Save dialog: served by $(win "$3")"
    check "the $1-bit host picks through the 64-bit file manager" "$out" 'picked: C:\windows\win.ini'
}
report 32 "$out32" "$bin32/orvpicker32.dll"
report 64 "$out64" "$bin64/orvpicker.dll"

echo "$failures failed"
[ "$failures" -eq 0 ]
