#!/usr/bin/env bash
# The settings command's usage, its answers to bad input, and the settings it writes, read back by
# their keys, in a fresh prefix:  orvpick_settings_test.sh TEMPLATE BIN_DIR TOOLS_DIR
set -uo pipefail
. "$(dirname "$0")/orvpick_support.sh" "$@"
settings='HKCU\Software\orv\FilePicker'

orvpick --help
check "--help prints the usage and succeeds" eval 'code_is 0 && has "usage: orvpick COMMAND [ARGUMENTS]"'
long=$(printf 'a%.0s' {1..261})
# Each: the arguments, then the exit code expected.
while IFS='|' read -r arguments expected; do
    eval "orvpick $arguments"
    check "orvpick $arguments: exit code $expected" code_is "$expected"
done <<EOF_CASES
|2
frobnicate|2
enable now|2
program|2
program notepad.exe|2
program notepad.exe sometimes|2
program 'C:\tools\notepad.exe' picker|2
program tools/notepad.exe picker|2
program C:notepad.exe picker|2
program $long.exe picker|2
log|2
log relative.log|2
log 'C:\\$long.log'|2
log NUL|2
log 'C:\windows'|1
log '\\\\.\\pipe\\orvpick-nobody'|1
folders extra|2
forget|2
status a.exe b.exe|2
status 'C:\tools\notepad.exe'|2
register a b c|2
unregister now|2
try sideways|2
status|0
status notepad.exe|0
folders|0
EOF_CASES
# Names no program can have (Windows drops a trailing blank or dot; a program's name has an extension):
# each, then what the refusal says of it.
valid="a program's file name looks like notepad.exe: a name and an extension, no path or wildcards, at most"
valid+=" 260 characters"
while IFS='|' read -r name fault; do
    orvpick program "$name" picker
    check "program \"$name\" is refused: $fault" eval 'code_is 2 &&
        grep -qxF "orvpick: program: \"$name\" $fault; $valid" <<<"$ERR"'
done <<'EOF_NAMES'
notepad|has no extension
x.exe |ends in a blank
x.exe.|ends in a dot
*|has a wildcard in it
note?.exe|has a wildcard in it
a<b.exe|has a character that no file name can have
|is empty
C:\x.exe|has a path in it
EOF_NAMES
# The file manager's path: each refusal, its exit code and what it says.
absolute='is not an absolute path shorter than 260 characters (such as C:\Programs\orv\orv.exe)'
while IFS='|' read -r arguments expected message; do
    eval "orvpick $arguments"
    check "orvpick $arguments is refused" eval 'code_is "$expected" && grep -qxF -- "$message" <<<"$ERR"'
done <<EOF_EXE
exe|2|orvpick: usage: orvpick exe PATH | exe default
exe a b|2|orvpick: usage: orvpick exe PATH | exe default
exe orv.exe|2|orvpick: exe: "orv.exe" $absolute
exe 'C:orv.exe'|2|orvpick: exe: "C:orv.exe" $absolute
exe 'C:\\$long.exe'|2|orvpick: exe: "C:\\$long.exe" $absolute
exe 'C:\nowhere\orv.exe'|1|orvpick: exe: "C:\nowhere\orv.exe" does not exist
exe 'C:\windows'|1|orvpick: exe: "C:\windows" is a folder, not a program
EOF_EXE
orvpick frobnicate
check "an unknown command is named" grep -qF 'unknown command "frobnicate"' <<<"$ERR"
check "nothing above wrote a setting" eval '! key_exists "HKCU\\Software\\orv"'

orvpick disable
check "disable sets Disabled" test "$(value "$settings" Disabled)" = "REG_DWORD 0x1"
orvpick enable
check "enable deletes it, and the keys it emptied" eval 'code_is 0 && test -z "$(value "$settings" Disabled)" &&
    ! key_exists "HKCU\\Software\\orv"'
orvpick enable
check "enable without Disabled succeeds" code_is 0

programs="$settings\\Programs"
orvpick program Notepad.EXE picker
check "a program's rule is named in lower case" test "$(value "$programs" notepad.exe)" = "REG_DWORD 0x1"
check "and only so" eval 'wine reg query "$programs" /reg:64 </dev/null | tr -d "\r" | grep -q "^    notepad.exe "'
orvpick program notepad.exe system
check "system is 0" test "$(value "$programs" notepad.exe)" = "REG_DWORD 0x0"
orvpick program notepad.exe default
check "default deletes the rule, and the keys it emptied" eval 'code_is 0 &&
    test -z "$(value "$programs" notepad.exe)" &&
    ! key_exists "HKCU\\Software\\orv"'
orvpick program notepad.exe default
check "default without a rule succeeds" code_is 0
rules() { # the names of the rules, blanks kept
    wine reg query "$programs" /reg:64 </dev/null 2>/dev/null | tr -d '\r' | sed -n 's/^    \(.*\)    REG_DWORD .*/\1/p'
}
orvpick program My.App.v2.EXE system
check "a name with dots inside is a program's" eval 'code_is 0 && test "$(rules)" = my.app.v2.exe'
orvpick program my.app.v2.exe default
# A rule that the library reads but no program can match, written before the command refused such names:
# status says so, and default removes it.
wine reg add "$programs" /v 'x.exe ' /t REG_DWORD /d 1 /f /reg:64 </dev/null >/dev/null 2>&1
orvpick status
check "status says that the rule matches no program" \
    has '  program x.exe : picker (matches no program: the name ends in a blank)'
orvpick program 'X.EXE ' default
check "default removes it" eval 'code_is 0 && test -z "$(rules)"'

orvpick log 'C:\windows\temp\orvpick.log'
check "log PATH sets Log" eval 'code_is 0 && test "$(value "$settings" Log)" = "REG_SZ C:\\windows\\temp\\orvpick.log"'
orvpick exe 'C:\windows\notepad.exe'
check "exe PATH sets Exe" eval 'code_is 0 && test "$(value "$settings" Exe)" = "REG_SZ C:\\windows\\notepad.exe"'
orvpick status
check "and status shows it chosen" has '  Exe: C:\windows\notepad.exe: chosen'
orvpick exe default
check "exe default deletes it" eval 'code_is 0 && test -z "$(value "$settings" Exe)" &&
    has "exe default: \"Exe\" is removed; Show starts orv.exe beside the library"'
orvpick log off
check "log off deletes it, and the keys it emptied" eval 'code_is 0 && test -z "$(value "$settings" Log)" &&
    ! key_exists "HKCU\\Software\\orv"'
orvpick exe default
check "exe default without Exe succeeds" eval 'code_is 0 &&
    has "exe default: \"Exe\" was not set; Show starts orv.exe beside the library"'

folders="$settings\\Folders"
wine reg add "$folders" /v a.exe /d 'C:\windows' /f /reg:64 </dev/null >/dev/null 2>&1
wine reg add "$folders" /v b.exe /t REG_DWORD /d 5 /f /reg:64 </dev/null >/dev/null 2>&1
wine reg add "$folders" /v c.exe /d 'C:\nowhere' /f /reg:64 </dev/null >/dev/null 2>&1
orvpick folders
check "folders lists each with what the library makes of it" eval 'code_is 0 && has "a.exe: C:\\windows" &&
    has "b.exe: (not a folder'"'"'s path: not used)" && has "c.exe: C:\\nowhere (not an existing folder: not used)"'
orvpick forget A.EXE
check "forget NAME deletes that one" eval 'code_is 0 && test -z "$(value "$folders" a.exe)" &&
    test -n "$(value "$folders" b.exe)"'
orvpick forget zzz.exe
check "forget of an unknown name says so" eval 'code_is 0 && has "no folder was remembered for zzz.exe"'
orvpick forget --all
check "forget --all deletes the key, and the keys it emptied" eval 'code_is 0 && ! key_exists "HKCU\\Software\\orv"'
orvpick folders
check "and then there are none" has "no remembered folders"
finish
