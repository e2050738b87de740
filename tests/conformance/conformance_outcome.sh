#!/usr/bin/env bash
# The conformance command's outcomes:
#   conformance_outcome.sh pass CONFORMANCE_SH REFERENCE_EXE
#     every check passes for the reference picker answering by itself: choosing on an open dialog,
#     choosing on a save dialog with the overwrite question, and cancelling; and as a resident, where
#     a hand-off naming another process's pipe is declined without opening it, and so is every
#     hand-off of the safety probes, but one raising its bound of sessions fails; and with the host's
#     live changes and WM_CLOSE, started and resident; no check warns;
#   conformance_outcome.sh fail CONFORMANCE_SH STANDIN_EXE
#     a program that never connects fails, with the reason named: one that exits at once (the
#     stand-in without a script), one that waits without connecting, and a file that is no program;
#   conformance_outcome.sh resident_fail CONFORMANCE_SH STANDIN_EXE
#     a resident whose "ready" names another process's window, or its own window older than the
#     hand-off, fails; and one that accepts every hand-off the check's safety probes make fails each
#     of them, naming the rule.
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
    out=$("$conformance" --resident "$exe" '--resident --choose a.txt' 2>&1)
    for wanted in '^PASS mutex held: it did not serve while this check held the mutex (exited with code 4)$' \
        "^PASS pid not the client's: \"decline<TAB>pid\"$" '^PASS another server: "decline<TAB>server"$' \
        '^PASS accept before open: "decline<TAB>connect"$' '^PASS 4 KiB bound: "decline<TAB>too-long"' \
        '^PASS sessions bound: "decline<TAB>busy" after 32 sessions accepted and left open$'; do
        if ! grep -q -- "$wanted" <<<"$out"; then
            echo "$out"
            echo "^^^ wanted a line matching '$wanted'"
            failures=$((failures + 1))
        fi
    done
    # Its bound raised past what the check holds open, it fails the rule.
    run 1 '^FAIL sessions bound: accepted 128 sessions at once and declined none; a resident bounds its sessions' \
        --resident "$exe" '--resident --most-sessions 200 --choose a.txt'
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
    # One that declines what the check's other hand-offs need and accepts each safety probe's: the
    # facts' connection, the session, then the hand-offs in the check's order ("|" is a TAB).
    decline='listen|answer decline|version'
    steps=(listen 'listen|answer decline|busy' "$decline" "$decline" "$decline" listen "$decline"
        'listen|answer decline|too-long' "$decline" 'listen|answer decline|name' "$decline"
        'listen|answer accept' 'listen|answer accept' 'listen|answer accept' 'listen|answer accept'
        "$decline" "$decline" 'listen|answer decline|name' "$decline")
    printf '%s\n' "${steps[@]}" | sed 's/|answer/\nanswer/; s/|/\t/g' >"$dir/script.txt"
    out=$("$conformance" --resident "$exe" "--resident \"Z:$(sed 's|/|\\|g' <<<"$dir")\\script.txt\"" 2>&1)
    for wanted in "^FAIL pid not the client's: answered \"accept\"; the line's pid must be the hand-off's client" \
        '^FAIL another server: answered "accept"; the private pipe.s server must be the line.s pid' \
        '^FAIL accept before open: answered "accept"; "accept" only once the private pipe is opened' \
        '^FAIL 4 KiB bound: "accept" for a line of [0-9]* bytes whose LF came with the excess'; do
        if ! grep -q -- "$wanted" <<<"$out"; then
            echo "$out"
            echo "^^^ wanted a line matching '$wanted'"
            failures=$((failures + 1))
        fi
    done
    rm -rf "$dir"
fi
echo "$failures failed"
[ "$failures" -eq 0 ]
