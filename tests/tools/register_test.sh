#!/usr/bin/env bash
# The per-user register and unregister commands, run by Wine's cmd in the test prefix:
#   register_test.sh PREFIX DLL TOOLS_DIR
set -uo pipefail
export WINEPREFIX=$(realpath -m "$1")
dll=$(realpath "$2")
tools=$(realpath "$3")
. "$tools/wine-env.sh"

win() { echo "Z:$(echo "$1" | sed 's|/|\\|g')"; }
failures=0
check() { # what, command...
    local what=$1; shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
query() { local out; out=$(wine reg query "HKCU\\Software\\Classes\\CLSID\\$1\\InprocServer32" /reg:64 </dev/null 2>/dev/null) && echo "$out" | tr -d "\r"; }
classes=('{DC1C5A9C-E88A-4DDE-A5A1-60F82A20AEF7}' '{C0B4E2F3-BA21-4773-8DBA-335EC946EB8B}')

wine cmd /c "$(win "$tools/unregister.cmd")" </dev/null >/dev/null 2>&1

wine cmd /c "$(win "$tools/register.cmd")" "$(win /nonexistent/orvpicker.dll)" </dev/null >/dev/null 2>&1
check "a missing library is refused" test $? -ne 0
check "and nothing is written" test -z "$(query "${classes[0]}")"

wine cmd /c "$(win "$tools/register.cmd")" "$(win "$dll")" </dev/null >/dev/null 2>&1
check "register succeeds" test $? -eq 0
for clsid in "${classes[@]}"; do
    out=$(query "$clsid")
    check "$clsid names the library" grep -qF "REG_SZ    $(win "$dll")" <<<"$out"
    check "$clsid is apartment-threaded" grep -q 'ThreadingModel    REG_SZ    Apartment' <<<"$out"
done

wine cmd /c "$(win "$tools/unregister.cmd")" </dev/null >/dev/null 2>&1
for clsid in "${classes[@]}"; do
    check "$clsid is removed" test -z "$(query "$clsid")"
done

echo "$failures failed"
[ "$failures" -eq 0 ]
