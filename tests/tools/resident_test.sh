#!/usr/bin/env bash
# A Show served by a file manager that is already running: the reference picker as the resident,
# choosing by itself, and the example host started with the limited token as a user's program is
# (an elevated host never hands off). No ORVPICK_EXTRA: a started reference picker would cancel, so
# the picked file shows that the resident served. Then the resident shuts down on WM_CLOSE.
#   resident_test.sh PREFIX BIN_DIR TOOLS_DIR
set -uo pipefail
export WINEPREFIX=$(realpath -m "$1")
bin=$(realpath "$2")
tools=$(realpath "$3")
win() { echo "Z:$(echo "$1" | sed 's|/|\\|g')"; }
export ORVPICK_EXE=$(win "$bin/orv_reference.exe")
unset ORVPICK_EXTRA
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ORVPICK_LOG=$(win "$work/orvpicker.log")
failures=0
check() { # what, file, expected line (a grep pattern)
    if grep -q -- "$3" "$2"; then
        echo "ok: $1"
    else
        echo "FAILED: $1: no line matching '$3' in:"
        cat "$2"
        failures=$((failures + 1))
    fi
}

"$tools/wine-run.sh" "$bin/orv_reference.exe" --resident --choose 'C:\windows\win.ini' </dev/null \
    >"$work/resident.txt" 2>/dev/null &
runner=$!
resident=
for _ in $(seq 150); do
    resident=$(tr -d '\r' <"$work/resident.txt" | sed -n 's/^orv: the resident \([0-9]*\) serves on .*/\1/p')
    [ -n "$resident" ] && break
    sleep 0.1
done
if [ -z "$resident" ]; then
    echo "FAILED: the resident did not start serving:"
    cat "$work/resident.txt"
    kill "$runner" 2>/dev/null
    exit 1
fi

"$tools/wine-run.sh" "$bin/example_host.exe" --pick </dev/null 2>/dev/null | tr -d '\r' >"$work/host.txt"
check "the host picks the resident's choice" "$work/host.txt" '^picked: C:\\windows\\win\.ini$'
tr -d '\r' <"$work/orvpicker.log" >"$work/log.txt" 2>/dev/null
check "the library logs that the resident served" "$work/log.txt" "resident: $resident serves this Show"
check "the resident served the session" "$work/resident.txt" '^orv: serving a session of process [0-9]*'

# Shutting down as a user's file manager is closed: WM_CLOSE to its windows.
wine taskkill /pid "$resident" >/dev/null 2>&1
for _ in $(seq 100); do
    kill -0 "$runner" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$runner" 2>/dev/null; then
    echo "FAILED: the resident still runs 10 s after WM_CLOSE"
    wine taskkill /f /pid "$resident" >/dev/null 2>&1
    failures=$((failures + 1))
else
    wait "$runner"
    code=$?
    tr -d '\r' <"$work/resident.txt" >"$work/resident-end.txt"
    check "the resident shuts down on WM_CLOSE" "$work/resident-end.txt" '^orv: the resident has shut down$'
    [ "$code" -eq 0 ] || { echo "FAILED: the resident exited with code $code"; failures=$((failures + 1)); }
fi
echo "$failures failed"
[ "$failures" -eq 0 ]
