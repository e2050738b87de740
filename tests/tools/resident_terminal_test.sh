#!/usr/bin/env bash
# The reference picker as a resident with a person at its terminal (tmux): a host's Show is worked at
# the resident's console, a second host that asks meanwhile is declined (busy) and starts a picker of
# its own, and the resident ends on WM_CLOSE.
#   resident_terminal_test.sh PREFIX BIN_DIR TOOLS_DIR
set -uo pipefail
export WINEPREFIX=$(realpath -m "$1")
bin=$(realpath "$2")
tools=$(realpath "$3")
if ! command -v tmux >/dev/null; then
    echo "FAILED: tmux is missing (tools/setup.sh installs it)"
    exit 1
fi
win() { echo "Z:$(echo "$1" | sed 's|/|\\|g')"; }
work=$(mktemp -d)
socket=$work/tmux
trap 'tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
export ORVPICK_EXE=$(win "$bin/orv_reference.exe")

printf '%s\n' "'$tools/wine-run.sh' '$bin/orv_reference.exe' --resident" 'echo "resident exit code $?"' \
    'exec sleep 300' >"$work/session.sh"
tmux -S "$socket" -f /dev/null new-session -d -x 160 -y 45 "bash $work/session.sh" </dev/null

screen() { tmux -S "$socket" capture-pane -p -S - -E - </dev/null; }
fail() {
    echo "FAILED: $1; the terminal shows:"
    screen
    exit 1
}
wait_for() { # pattern, seconds
    for ((i = 0; i < $2 * 5; i++)); do
        screen | grep -q -- "$1" && return 0
        sleep 0.2
    done
    fail "no line matching '$1'"
}
type_line() {
    tmux -S "$socket" send-keys -l "$1" </dev/null
    tmux -S "$socket" send-keys Enter </dev/null
}

wait_for '^orv: the resident [0-9]* serves on ' 30
resident=$(screen | sed -n 's/^orv: the resident \([0-9]*\) serves on .*/\1/p' | head -n 1)
ORVPICK_EXTRA= "$tools/wine-run.sh" "$bin/example_host.exe" --pick </dev/null 2>/dev/null | tr -d '\r' \
    >"$work/first.txt" &
first=$!
wait_for '^== Pick a file for the example host ==' 30
wait_for '^> *$' 20

ORVPICK_EXTRA=--cancel ORVPICK_LOG=$(win "$work/second.log") "$tools/wine-run.sh" "$bin/example_host.exe" \
    --pick </dev/null 2>/dev/null | tr -d '\r' >"$work/second.txt"
grep -qx 'Show: cancelled (800704c7)' "$work/second.txt" || fail "the second host was not served by its own picker"
tr -d '\r' <"$work/second.log" | grep -q "resident: $resident declined (busy)" ||
    fail "the second host's log does not say the resident declined it as busy"

type_line 'cd C:\windows'
wait_for '^Folder: C:\\windows$' 20
type_line 'name win.ini'
type_line 'ok'
wait "$first"
if ! grep -qx 'picked: C:\\windows\\win.ini' "$work/first.txt"; then
    cat "$work/first.txt"
    fail "the first host did not get its pick"
fi

wine taskkill /pid "$resident" >/dev/null 2>&1
wait_for '^resident exit code 0$' 20
echo "ok: a Show worked at the resident's terminal, a busy decline, and the shutdown"
