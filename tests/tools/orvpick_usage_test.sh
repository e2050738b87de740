#!/usr/bin/env bash
# The settings command's help, its refusal of options it does not take, and its version, in a fresh
# prefix:  orvpick_usage_test.sh TEMPLATE BIN_DIR TOOLS_DIR  (ORV_VERSION: the project's version)
set -uo pipefail
. "$(dirname "$0")/orvpick_support.sh" "$@"

# Each: the arguments, the exit code, then a line that standard output (code 0) or standard error holds.
list='usage: orvpick COMMAND [ARGUMENTS]'
while IFS='|' read -r arguments expected line; do
    eval "orvpick $arguments"
    stream=$OUT
    [ "$expected" -eq 0 ] || stream=$ERR
    check "orvpick $arguments: exit code $expected, \"$line\"" eval 'code_is "$expected" &&
        grep -qxF -- "$line" <<<"$stream"'
done <<EOF_CASES
--help|0|$list
-h|0|$list
help|0|$list
help status|0|usage: orvpick status [PROGRAM]
help exe|0|usage: orvpick exe PATH | exe default
status --help|0|usage: orvpick status [PROGRAM]
register --help|0|usage: orvpick register [DLL [DLL32]]
try -h|0|usage: orvpick try [open|save] [--timeout SECONDS]
forget NAME --help|0|usage: orvpick forget NAME | forget --all
reset /?|0|usage: orvpick reset [--log]
-?|0|$list
/?|0|$list
/help|0|$list
/HELP|0|$list
Help|0|$list
help STATUS|0|usage: orvpick status [PROGRAM]
Status /Help|0|usage: orvpick status [PROGRAM]
REGISTER -?|0|usage: orvpick register [DLL [DLL32]]
report --help|0|usage: orvpick report [FILE]
report a b|2|orvpick: usage: orvpick report [FILE]
help nothing|2|orvpick: help: unknown command "nothing" (orvpick --help lists the commands)
help status exe|2|orvpick: usage: orvpick help [COMMAND]
status -v|2|orvpick: status: unknown option "-v"
status -v|2|orvpick: usage: orvpick status [PROGRAM]
register --force|2|orvpick: register: unknown option "--force"
enable -|2|orvpick: enable: unknown option "-"
forget --every|2|orvpick: usage: orvpick forget NAME | forget --all
reset --all|2|orvpick: reset: unknown option "--all"
try --timeout|2|orvpick: try: --timeout takes a whole number of seconds from 1 to 86400
try --timeout 0|2|orvpick: try: --timeout takes a whole number of seconds from 1 to 86400
try --timeout 86401|2|orvpick: try: --timeout takes a whole number of seconds from 1 to 86400
try --timeout 1.5|2|orvpick: try: --timeout takes a whole number of seconds from 1 to 86400
try --timeout 2 --timeout 2|2|orvpick: usage: orvpick try [open|save] [--timeout SECONDS]
--version|0|orvpick $ORV_VERSION
--version now|2|orvpick: --version takes no arguments
status|0|orvpick $ORV_VERSION
STATUS|0|orvpick $ORV_VERSION
EOF_CASES
check "none of those wrote anything" eval '! key_exists "HKCU\\Software\\orv"'

# After "--" a word is an argument even when it starts with "-".
orvpick program -- -dash.exe picker
check "program -- -dash.exe picker" eval 'code_is 0 && has "-dash.exe gets the picker, even while \"Disabled\" is set"'
orvpick program -dash.exe default
check "but not before it" code_is 2

# Alone on a console of its own, as from a Start-menu shortcut, the command waits for Enter before its
# window closes; started from a command prompt on that console, it does not. "start" gives each a new
# console; what the command writes shows when it has run.
settings='HKCU\Software\orv\FilePicker'
opened() { # the command line for "start"; waits up to 15 s for its Exe; prints the code of start, or "waiting"
    local marker
    marker=$(mktemp)
    (
        timeout 30 wine start /wait "$@" </dev/null >/dev/null 2>&1
        echo "$?" >"$marker"
    ) </dev/null >/dev/null 2>&1 &
    for _ in $(seq 150); do
        [ -z "$(value "$settings" Exe)" ] || break
        sleep 0.1
    done
    sleep 2
    if [ -s "$marker" ]; then cat "$marker"; else echo waiting; fi
    rm -f "$marker"
}
state=$(opened cmd /c "$(win "$bin/orvpick.exe")" exe 'C:\windows\notepad.exe')
check "from a command prompt it ends (Exe set: $(value "$settings" Exe))" test "$state" = 0
orvpick exe default
state=$(opened "$(win "$bin/orvpick.exe")" exe 'C:\windows\notepad.exe')
check "alone on its console it waits (Exe set: $(value "$settings" Exe))" test "$state" = waiting
finish
