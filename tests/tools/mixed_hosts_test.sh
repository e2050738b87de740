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

# A file manager under System32 is the 64-bit one there, though a 32-bit host's System32 is SysWOW64:
# both hosts are served by it, and status, which judges the same candidates, says so for both. A
# host that passed it over would get the system's dialog, which --system-dialog closes.
sys32=$WINEPREFIX/drive_c/windows/system32/orvtest-mixed-$$
trap 'rm -f "$out32" "$out64"; rm -rf "$sys32"' EXIT
mkdir -p "$sys32" && cp "$bin64/orv_reference.exe" "$sys32/orv.exe"
export ORVPICK_EXE="C:\\windows\\system32\\$(basename "$sys32")\\orv.exe"
for bits in 32 64; do
    bin=$bin64
    [ "$bits" = 32 ] && bin=$bin32
    out=$("$tools/wine-run.sh" "$bin/example_host.exe" --system-dialog </dev/null 2>/dev/null | tr -d '\r')
    check "the $bits-bit host picks through the file manager under System32" "$out" 'picked: C:\windows\win.ini'
done
status=$("$tools/wine-run.sh" "$bin64/orvpick.exe" status example_host.exe </dev/null 2>/dev/null | tr -d '\r')
check "status: the 32-bit host gets the file manager under System32" "$status" "  32-bit: the picker: $ORVPICK_EXE"
check "status: and the 64-bit one" "$status" "  64-bit: the picker: $ORVPICK_EXE"

echo "$failures failed"
[ "$failures" -eq 0 ]
