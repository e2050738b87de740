#!/usr/bin/env bash
# The tools' scripts as a user meets them: run.sh's usage, wine-run.sh naming a program that is not
# built with the command that builds it (the README's one-test command after the main job), and
# wine-prefix.sh --restore giving back Wine's own dialogs, in a copy of the prepared prefix:
#   tool_scripts_test.sh TEMPLATE BIN_DIR TOOLS_DIR
set -uo pipefail
. "$(dirname "$0")/orvpick_support.sh"

run() { # command...: sets OUT, ERR and CODE
    local err
    err=$(mktemp)
    OUT=$("$@" </dev/null 2>"$err" | tr -d '\r')
    CODE=${PIPESTATUS[0]}
    ERR=$(tr -d '\r' <"$err")
    rm -f "$err"
}
err_has() { grep -qF -- "$1" <<<"$ERR"; }

run "$tools/run.sh" --help
check 'run.sh --help: usage on standard output, exit code 0' \
    eval 'code_is 0 && has "usage: run.sh [--system-dialog] [--host32]" && [ -z "$ERR" ]'
run "$tools/run.sh" --bogus
check 'run.sh --bogus: refused on standard error, exit code 2' \
    eval 'code_is 2 && [ -z "$OUT" ] && err_has "run.sh: unknown option --bogus" && err_has "usage: run.sh"'

# As ctest starts a test program through its emulator; the i686 build's folder names its own preset.
while read -r path preset; do
    run "$tools/wine-run.sh" "$path"
    check "wine-run.sh $path (not built): names it and the build command" eval 'code_is 2 && err_has \
"wine-run: $path does not exist: build it first (cmake --build --preset $preset --target no_such_test,"'
done <<EOF
$bin/no_such_test.exe windows
$bin/../../windows32/bin/no_such_test.exe windows32
EOF
run "$tools/wine-run.sh" reg query 'HKLM\Software\Microsoft\Windows NT\CurrentVersion' /v CurrentVersion
check 'wine-run.sh reg query: a program named without a path still runs' eval 'code_is 0'

clsids=('{DC1C5A9C-E88A-4DDE-A5A1-60F82A20AEF7}' '{C0B4E2F3-BA21-4773-8DBA-335EC946EB8B}')
# Every view's registration of both classes, one line each: "view clsid server threading-model".
registrations() {
    local view clsid key
    for view in 64 32; do
        for clsid in "${clsids[@]}"; do
            key="HKLM\\Software\\Classes\\CLSID\\$clsid\\InprocServer32"
            echo "$view $clsid $(wine reg query "$key" /ve /reg:$view </dev/null 2>/dev/null | tr -d '\r' |
                awk '$1 == "(Default)" { print $3 }') $(wine reg query "$key" /v ThreadingModel /reg:$view \
                </dev/null 2>/dev/null | tr -d '\r' | awk '$1 == "ThreadingModel" { print $3 }')"
        done
    done
}
wine_own=$(for view in 64 32; do for clsid in "${clsids[@]}"; do
    echo "$view $clsid C:\\windows\\system32\\comdlg32.dll Apartment"
done; done)

# The prefix as these scripts left it (orvpicker registered), then as the README's lines leave a prefix
# of the user's own (no mark; the 32-bit view too).
library=$(win "$bin/orvpicker.dll")
for kind in marked own; do
    if [ "$kind" = own ]; then
        rm -f "$WINEPREFIX/.orv-prefix" "$WINEPREFIX/.orv-ready"
        for view in 64 32; do
            for clsid in "${clsids[@]}"; do
                key="HKLM\\Software\\Classes\\CLSID\\$clsid\\InprocServer32"
                wine reg add "$key" /ve /d "$library" /f /reg:$view </dev/null >/dev/null 2>&1
                wine reg add "$key" /v ThreadingModel /d Both /f /reg:$view </dev/null >/dev/null 2>&1
            done
        done
    fi
    run "$tools/wine-run.sh" "$bin/example_host.exe"
    check "$kind prefix: orvpicker serves before --restore" eval 'code_is 0'
    run "$tools/wine-prefix.sh" --restore "$WINEPREFIX"
    check "$kind prefix: --restore succeeds" eval 'code_is 0 && has "restored Wine'"'"'s own Open and Save dialogs \
(C:\\windows\\system32\\comdlg32.dll, views: 64 32) in $WINEPREFIX"'
    OUT=$(registrations)
    check "$kind prefix: both classes are Wine's own in both views" eval '[ "$OUT" = "$wine_own" ]'
    run "$tools/wine-run.sh" "$bin/example_host.exe"
    check "$kind prefix: the system's dialogs serve after --restore" eval 'code_is 2 && 
has "Open dialog: served by C:\\windows\\system32\\comdlg32.dll" &&
has "Save dialog: served by C:\\windows\\system32\\comdlg32.dll"'
done

empty=$(mktemp -d)
run "$tools/wine-prefix.sh" --restore "$empty"
check '--restore of a folder that is no prefix: refused, folder left empty' \
    eval 'code_is 2 && err_has "is not a Wine prefix" && [ -z "$(ls -A "$empty")" ]'
rmdir "$empty"
finish
