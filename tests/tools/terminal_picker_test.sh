#!/usr/bin/env bash
# The example host with the reference picker working interactively in a terminal of 160x45 (tmux)
# that already holds output: what is typed must echo on the prompt's line, and every line must come
# in order below the earlier ones, none drawn over another. The host runs twice: a pick by name, then
# an entry chosen by number (echoed as a name is) and Ctrl+D typed within a line, which cancels at
# once, as it must in a Linux terminal, where Ctrl+Z would suspend the job.
#   terminal_picker_test.sh PREFIX BIN_DIR TOOLS_DIR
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

# Enough earlier lines that the terminal scrolls while the picker is shown. The pane stays after the
# host ends, so that the screen can be read.
cat >"$work/session.sh" <<EOF
for i in \$(seq 1 40); do echo "earlier line \$i"; done
for run in 1 2; do
    ORVPICK_EXE='$(win "$bin/orv_reference.exe")' ORVPICK_EXTRA= '$tools/wine-run.sh' '$bin/example_host.exe' --pick
    echo "host exit code \$?"
done
exec sleep 300
EOF
tmux -S "$socket" -f /dev/null new-session -d -x 160 -y 45 "bash $work/session.sh" </dev/null

screen() { tmux -S "$socket" capture-pane -p -S - -E - </dev/null; }
fail() {
    echo "FAILED: $1; the terminal shows:"
    screen
    exit 1
}
# Waits until the terminal's last line that is not empty is exactly `line`.
wait_last() { # line, seconds
    for ((i = 0; i < $2 * 5; i++)); do
        [ "$(screen | grep -v '^$' | tail -n 1)" = "$1" ] && return 0
        sleep 0.2
    done
    fail "the last line never became '$1'"
}
type_line() {
    tmux -S "$socket" send-keys -l "$1" </dev/null
    tmux -S "$socket" send-keys Enter </dev/null
}

wait_last '>' 60
type_line 'cd C:\windows'
# Typed ahead, while the new folder is being shown: it waits for its prompt.
type_line 'name win.ini'
wait_last '>' 20
type_line 'ok'
wait_last 'host exit code 0' 30
wait_last '>' 60
type_line 'cd C:\windows'
wait_last '>' 20
type_line '18'
wait_last '>' 20
tmux -S "$socket" send-keys -l 'ab' </dev/null
tmux -S "$socket" send-keys C-d </dev/null
wait_last 'host exit code 1' 30

# The lines that must appear, each whole and in this order; others may come between them.
expected=()
for i in $(seq 1 40); do expected+=("earlier line $i"); done
expected+=(
    "COM hands out orvpicker's dialogs."
    '== Pick a file for the example host ==  (for example_host.exe)'
    '[ok: Open]  [cancel: Cancel]   (q cancels, help lists the commands)'
    '> cd C:\windows'
    'Folder: C:\windows'
    '  18           win.ini'
    '[ok: Open]  [cancel: Cancel]   (q cancels, help lists the commands)'
    '> name win.ini'
    'orv: File name: win.ini'
    '> ok'
    'Show: picked (00000000)'
    'picked: C:\windows\win.ini'
    'host exit code 0'
    '== Pick a file for the example host ==  (for example_host.exe)'
    '> cd C:\windows'
    'Folder: C:\windows'
    '> 18'
    'orv: File name: win.ini'
    '> ab'
    'orv: No more input: cancelling.'
    'Show: cancelled (800704c7)'
    'host exit code 1'
)
next=0
while IFS= read -r line; do
    [ "$next" -lt "${#expected[@]}" ] && [ "$line" = "${expected[$next]}" ] && next=$((next + 1))
done < <(screen)
[ "$next" -eq "${#expected[@]}" ] || fail "'${expected[$next]}' is missing or out of order"
# Nothing was drawn twice or into another line: each earlier line is there once, and each prompt holds
# only what was typed.
for i in $(seq 1 40); do
    [ "$(screen | grep -c "earlier line $i\$")" -eq 1 ] || fail "'earlier line $i' is not there exactly once"
done
stray=$(screen | grep '^>' | grep -vxF -e '>' -e '> cd C:\windows' -e '> name win.ini' -e '> ok' -e '> 18' -e '> ab')
[ -z "$stray" ] && [ "$(screen | grep -c '^> ')" -eq 6 ] || fail "the prompts are not as typed: $stray"
echo "ok: the picker reads cleanly in the terminal"
