#!/usr/bin/env bash
# The per-user register and unregister commands, run by Wine's cmd in the test prefix:
#   register_test.sh PREFIX TOOLS_DIR DLL [DLL32]
# With DLL32, both libraries are registered, each in its view; without, the 32-bit view stays empty.
set -uo pipefail
export WINEPREFIX=$(realpath -m "$1")
tools=$(realpath "$2")
dll=$(realpath "$3")
dll32=${4:+$(realpath "$4")}
. "$tools/wine-env.sh"

win() { echo "Z:$(echo "$1" | sed 's|/|\\|g')"; }
failures=0
check() { # what, command...
    local what=$1; shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
# Where Windows keeps each view of the per-user classes, read without redirection.
declare -A views=([64]='HKCU\Software\Classes\CLSID' [32]='HKCU\Software\Classes\WOW6432Node\CLSID')
query() { # view, clsid
    local out
    out=$(wine reg query "${views[$1]}\\$2\\InprocServer32" /reg:64 </dev/null 2>/dev/null) && echo "$out" | tr -d "\r"
}
classes=('{DC1C5A9C-E88A-4DDE-A5A1-60F82A20AEF7}' '{C0B4E2F3-BA21-4773-8DBA-335EC946EB8B}')
register() { wine cmd /c "$(win "$tools/register.cmd")" "$@" </dev/null >/dev/null 2>&1; }
unregister() { wine cmd /c "$(win "$tools/unregister.cmd")" </dev/null >/dev/null 2>&1; }
registered() { # view, clsid, library
    local out
    out=$(query "$1" "$2")
    grep -qF "REG_SZ    $(win "$3")" <<<"$out" && grep -q 'ThreadingModel    REG_SZ    Apartment' <<<"$out"
}

unregister

register "$(win /nonexistent/orvpicker.dll)"
check "a missing library is refused" test $? -ne 0
check "and nothing is written" test -z "$(query 64 "${classes[0]}")"

if [ -n "$dll32" ]; then
    register "$(win "$dll")" "$(win /nonexistent/orvpicker32.dll)"
    check "a named 32-bit library that is missing is refused" test $? -ne 0
    check "and nothing is written" test -z "$(query 64 "${classes[0]}")$(query 32 "${classes[0]}")"

    # As installed: the 32-bit library beside the 64-bit one is found without being named.
    install=$(mktemp -d)
    trap 'rm -rf "$install"' EXIT
    cp "$dll" "$install/orvpicker.dll"
    cp "$dll32" "$install/orvpicker32.dll"
    register "$(win "$install/orvpicker.dll")"
    check "register succeeds" test $? -eq 0
    for clsid in "${classes[@]}"; do
        check "$clsid names the 64-bit library in the 64-bit view" registered 64 "$clsid" "$install/orvpicker.dll"
        check "$clsid names the 32-bit library in the 32-bit view" registered 32 "$clsid" "$install/orvpicker32.dll"
    done
else
    # No orvpicker32.dll beside the library: 32-bit programs keep the system's dialog.
    register "$(win "$dll")"
    check "register succeeds" test $? -eq 0
    for clsid in "${classes[@]}"; do
        check "$clsid names the library, apartment-threaded" registered 64 "$clsid" "$dll"
        check "$clsid has no 32-bit registration" test -z "$(query 32 "$clsid")"
    done
fi

unregister
for clsid in "${classes[@]}"; do
    check "$clsid is removed from both views" test -z "$(query 64 "$clsid")$(query 32 "$clsid")"
done

echo "$failures failed"
[ "$failures" -eq 0 ]
