#!/usr/bin/env bash
# The conformance command's outcomes:
#   conformance_outcome.sh pass CONFORMANCE_SH REFERENCE_EXE
#     every check passes for the reference picker answering by itself: choosing on an open dialog,
#     choosing on a save dialog with the overwrite question, and cancelling; and as a resident, where
#     a hand-off naming another process's pipe is declined without opening it; and with the host's
#     live changes and WM_CLOSE, started and resident; no check warns;
#   conformance_outcome.sh fail CONFORMANCE_SH STANDIN_EXE
#     a program that never connects fails, with the reason named: one that exits at once (the
#     stand-in without a script), one that waits without connecting, and a file that is no program;
#   conformance_outcome.sh resident_fail CONFORMANCE_SH STANDIN_EXE
#     a resident whose "ready" names another process's window, or its own window older than the
#     hand-off, fails.
set -uo pipefail
outcome=$1 conformance=$2 exe=$3
failures=0

run() { # expected exit code, expected line (a grep pattern), arguments...
    local code=$1 line=$2
    shift 2
    local out rc
    out=$("$conformance" "$@" 2>&1)
    rc=$?
    echo "$out"
    if [ "$rc" -ne "$code" ] || ! grep -q -- "$line" <<<"$out"; then
        echo "^^^ wanted exit code $code and a line matching '$line', got exit code $rc"
        failures=$((failures + 1))
    fi
    if [ "$code" -eq 0 ] && grep -q '^FAIL\|^WARN' <<<"$out"; then
        echo "^^^ a check failed or warned"
        failures=$((failures + 1))
    fi
}

if [ "$outcome" = pass ]; then
    run 0 '^PASS answer: ok with type 1 and .*\\a\.txt$' "$exe" '--choose a.txt'
    run 0 '^PASS pumping while asking' --save "$exe" '--choose a'
    run 0 '^PASS answer: cancel$' "$exe" --cancel
    run 0 '^PASS two at once: two sessions open together, with distinct windows$' --resident "$exe" \
        '--resident --choose a.txt'
    run 0 "^PASS another process's pipe: \"decline<TAB>name\", and the pipe was not opened$" --resident "$exe" \
        '--resident --choose a.txt'
    # The host's options, started and resident alike: live changes (a type and a pattern list as the
    # default extension), and WM_CLOSE to the picker's window.
    run 0 '^PASS answer: ok with type 2 and .*\\a\.ini$' --live --save "$exe" '--choose a'
    run 0 '^PASS answer: ok with type 2 and .*\\a\.ini$' --resident --live --save "$exe" '--resident --choose a'
    run 0 '^PASS window close: "cancel" [0-9]* ms after WM_CLOSE$' --close-window "$exe"
    run 0 '^PASS window close: "cancel" [0-9]* ms after WM_CLOSE$' --resident --close-window "$exe" --resident
elif [ "$outcome" = fail ]; then
    run 1 '^FAIL connect: it exited with code 0 after [0-9]* ms without connecting$' "$exe"
    dir=$(mktemp -d)
    printf 'sleep 20000\n' >"$dir/script.txt"
    run 1 '^FAIL connect: no connection within 15000 ms' "$exe" "\"Z:$(sed 's|/|\\|g' <<<"$dir")\\script.txt\""
    # A file Windows cannot start: the failure names the system's error.
    echo 'not a program' >"$dir/not-a-program.exe"
    run 1 '^FAIL connect: CreateProcess failed (error 193: ' "$dir/not-a-program.exe"
    rm -rf "$dir"
else
    # A resident whose "ready" names a window of another process: the facts' connection, then the
    # hand-off, served.
    dir=$(mktemp -d)
    printf 'listen\nlisten\nopen\nanswer accept\nexpect go\nsend ready\t$FOREIGN\nexpect close 3000\n' \
        >"$dir/script.txt"
    run 1 '^FAIL window: the window [0-9]*: it belongs to process' --resident "$exe" \
        "--resident \"Z:$(sed 's|/|\\|g' <<<"$dir")\\script.txt\""
    # One whose "ready" names its own window, made before the hand-off began.
    printf 'window\nlisten\nlisten\nopen\nanswer accept\nexpect go\nsend ready\t$WINDOW\nexpect close 3000\n' \
        >"$dir/script.txt"
    run 1 '^FAIL window: the window [0-9]*: it existed before the hand-off began' --resident "$exe" \
        "--resident \"Z:$(sed 's|/|\\|g' <<<"$dir")\\script.txt\""
    rm -rf "$dir"
fi
echo "$failures failed"
[ "$failures" -eq 0 ]
