#!/usr/bin/env bash
# A DLL planted beside a copy of each shipped program, under the name of one it loads after it has
# started, is never loaded: orvpick.exe's msi.dll (imported by delay, first called by "status") and
# the uxtheme.dll that Wine's user32 loads by name once the reference picker, as orv.exe, opens a
# window in a pick. Wine prefers its builtin DLLs, so the planted ones are made eligible first
# (WINEDLLOVERRIDES n,b), and a witness that loads each by name without limiting its DLL search
# shows that they would then be loaded. VERSION.dll is not planted: Wine's own user32 imports it
# and so loads it from the program's folder before main runs; Windows takes user32 and its imports
# from the system folder, as a known DLL.
#   planted_dll_test.sh PREFIX BIN_DIR TOOLS_DIR
set -uo pipefail
export WINEPREFIX=$(realpath -m "$1")
bin=$(realpath "$2")
tools=$(realpath "$3")
export WINEDLLOVERRIDES='mscoree,mshtml=;msi,uxtheme=n,b'
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
win() { echo "Z:$(echo "$1" | sed 's|/|\\|g')"; }
failures=0

# Each run's command, given the folder of the copies; it fails unless the program did its work.
witness() { "$tools/wine-run.sh" "$1/dll_loader.exe" "$2" >"$1/out" 2>&1; }
status() { "$tools/wine-run.sh" "$1/orvpick.exe" status >"$1/out" 2>&1; }
pick() {
    ORVPICK_EXE=$(win "$1/orv.exe") ORVPICK_EXTRA='--choose C:\windows\win.ini' \
        "$tools/wine-run.sh" "$bin/example_host.exe" --pick >"$1/out" 2>&1 &&
        grep -q '^picked: C:\\windows\\win.ini' "$1/out"
}

# what | program copied (as name) | planted as | run | loaded?
rows='the witness|dll_loader.exe|msi.dll|witness msi.dll|yes
the witness|dll_loader.exe|uxtheme.dll|witness uxtheme.dll|yes
orvpick status|orvpick.exe|msi.dll|status|no
a pick served by orv.exe|orv_reference.exe orv.exe|uxtheme.dll|pick|no'

while IFS='|' read -r what program planted run expected; do
    dir=$(mktemp -d -p "$work")
    read -r from as <<<"$program"
    cp "$bin/$from" "$dir/${as:-$from}"
    cp "$bin/planted_dll.dll" "$dir/$planted"
    read -r command arguments <<<"$run"
    if ! "$command" "$dir" $arguments; then
        echo "FAILED: $what did not run as it should, with $planted beside it:"
        cat "$dir/out"
        failures=$((failures + 1))
        continue
    fi
    loaded=$(find "$dir" -maxdepth 1 -iname "$planted.loaded" | grep -q . && echo yes || echo no)
    if [ "$loaded" = "$expected" ]; then
        echo "ok: $what, $planted planted beside it: loaded $loaded"
    else
        echo "FAILED: $what, $planted planted beside it: loaded $loaded, expected $expected"
        failures=$((failures + 1))
    fi
done <<<"$rows"

echo "$failures failed"
[ "$failures" -eq 0 ]
