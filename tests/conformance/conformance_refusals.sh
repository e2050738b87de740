#!/usr/bin/env bash
# What the library refuses, the conformance command fails with the library's reason, and the duties
# no refusal expresses with the rule's; in a started session and in a resident's alike:
#   conformance_refusals.sh CONFORMANCE_SH STANDIN_EXE
# Each case is a stand-in script (its lines after "expect go", or around a GO that stands for it; "|"
# stands for TAB), the conformance command's options, and the lines its output must hold (grep
# patterns joined by ";;", one starting with "!" a line it must not hold); each runs in both modes.
set -uo pipefail
conformance=$1 standin=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

check() { # name, options, wanted line, script lines...
    local name=$1 options=$2 wanted=$3
    shift 3
    local mode
    for mode in started resident; do
        local script="$dir/$name-$mode.txt" flags=$options
        {
            if [ "$mode" = started ]; then
                echo connect
            else
                # The facts' connection, then the hand-off the session comes on.
                printf 'listen\nlisten\nopen\nanswer accept\n'
                flags="--resident $options"
            fi
            [[ " $* " == *" GO "* ]] || echo 'expect go'
            for line in "$@"; do
                [ "$line" = GO ] && line='expect go'
                echo "${line//|/	}"
            done
        } >"$script"
        local words="\"Z:$(sed 's|/|\\|g' <<<"$script")\""
        [ "$mode" = resident ] && words="--resident $words"
        local out
        # shellcheck disable=SC2086 # the options are words
        out=$("$conformance" --hold 1500 $flags "$standin" "$words" 2>&1)
        local pattern patterns
        IFS=$'\n' read -r -d '' -a patterns < <(sed 's/;;/\n/g' <<<"$wanted") || true
        for pattern in "${patterns[@]}"; do
            if [[ $pattern == !* ]] && grep -q -- "${pattern:1}" <<<"$out"; then
                echo "$out"
                echo "^^^ $name ($mode): wanted no line matching '${pattern:1}'"
                failures=$((failures + 1))
            elif [[ $pattern != !* ]] && ! grep -q -- "$pattern" <<<"$out"; then
                echo "$out"
                echo "^^^ $name ($mode): wanted a line matching '$pattern'"
                failures=$((failures + 1))
            fi
        done
    done
}

ready='send ready|$WINDOW'
cancel='send cancel'
check second_ready '' '^FAIL refused: .*ready ignored: the picker is ready already' "$ready" "$ready" "$cancel"
check before_ready '' '^FAIL refused: .*ignored before ready.*sel' 'send sel' "$ready" "$cancel"
check overwrite_on_open '' "^FAIL refused: .*asks no overwrite question" "$ready" \
    'send overwrite|C:\\windows\\win.ini' 'expect reply' "$cancel"
check no_such_control '' '^FAIL refused: .*no control 7' "$ready" 'send check|7|1' "$cancel"
check wrong_kind '' '^FAIL refused: .*control 4294967295 is of kind 1' "$ready" 'send button|4294967295' "$cancel"
check type_out_of_range '' '^FAIL refused: .*type 3 ignored, 2 types' "$ready" 'send type|3' "$cancel"
check missing_file '' '^FAIL answer: .*path 1 does not exist' "$ready" \
    'send ok|1|C:\\windows\\orv-missing.txt' 'expect reply' "$cancel"
check thispc_on_save --save '^FAIL answer: .*computer folder' "$ready" 'send ok|1|::thispc' 'expect reply' "$cancel"
# Hidden by the batch that "ready" made the host send: the stand-in sent its event before reading it.
check stale_event --controls '^INFO stale event: .*control 101 is disabled or hidden' "$ready" 'send check|101|1' \
    "$cancel"
check refused_by_host --refuse-ok '^INFO host: OnFileOk refused 1 of 1' "$ready" \
    'send ok|1|C:\\windows\\win.ini' 'expect reply' "$cancel"
# The window stops answering well after "ready": probed through the session, not at set moments.
check stops_pumping '--hold 9000' '^FAIL pumping: the window did not answer a sent message at [0-9]* ms after "ready"' \
    "$ready" 'sleep 700' 'freeze 6000' "$cancel"
check own_number '' '^INFO protocol: the file manager speaks version 2 (from "ready")' 'send ready|$WINDOW|2' \
    "$cancel"

winini='C:\\windows\\win.ini'
check ok_before_ready '' '^FAIL ready: none before the answer' "send ok|1|$winini"
check ok_two_paths '' '^FAIL answer: .*ok refused: 2 paths where one is allowed' "$ready" \
    "send ok|1|$winini|C:\\windows\\system.ini" 'expect reply' "$cancel"

# The duties no refusal expresses.
check ok_type '' '^FAIL type: "ok" names type 1 while type 2 is selected' "$ready" 'send type|2' "send ok|1|$winini"
check sel_two '' '^FAIL sel: 2 paths on a dialog without FOS_ALLOWMULTISELECT' "$ready" \
    "send sel|$winini|C:\\windows\\system.ini" "$cancel"
check no_extension --save '^FAIL extension: "orv-new" has no extension on a save .*gets \.txt' "$ready" \
    'send ok|1|C:\\windows\\orv-new'
check wrong_extension --save '^FAIL extension: "orv-new" became "orv-new.log".*gets \.txt' "$ready" \
    'send filename|orv-new' 'send ok|1|C:\\windows\\orv-new.log'
check trailing_dot --save '^PASS answer: ok;;!^FAIL extension' "$ready" 'send filename|orv-new.' \
    'send ok|1|C:\\windows\\orv-new'
check after_ok '' '^FAIL after ok: sel<TAB>.* sent while its "ok" waited' "$ready" "send ok|1|$winini" \
    "send sel|$winini"
check cancel_after_ok '' '^PASS answer: ok;;!^FAIL after ok' "$ready" "send ok|1|$winini" "$cancel"
check early_ready '' '^FAIL ready: ready<TAB>[0-9]* came before "go";;!ready ignored: the picker is ready already' \
    "$ready" GO "$ready" "$cancel"
# The host's own live changes, and its live type for the type of "ok".
check live_type_back --live '^FAIL reported back: type<TAB>2 repeats the host' "$ready" 'expect type' 'send type|2' \
    "$cancel"
check live_name_back --live '^FAIL reported back: filename<TAB>orv-live repeats the host' "$ready" \
    'expect filename' 'send filename|orv-live' "$cancel"
check ok_live_type --live '^FAIL type: "ok" names type 1 while type 2 is selected' "$ready" 'expect type' \
    "send ok|1|$winini"
# The stand-in's window takes WM_CLOSE as a window does by default: it goes, and no "cancel" comes.
check close_window --close-window '^FAIL window close: no "cancel" within 1000 ms of WM_CLOSE' "$ready" \
    'sleep 2000' "$cancel"
# After "close": reported, not judged.
check after_close_message '' '^WARN after close: 1 message(s) written after "close", the first sel' "$ready" \
    "$cancel" 'expect close' "send sel|$winini"
check after_close_open '' '^WARN after close: its end of the pipe was still open;;^WARN after close: the window [0-9]* was still open' \
    "$ready" "$cancel" 'expect close' 'sleep 6000'

echo "$failures failed"
[ "$failures" -eq 0 ]
