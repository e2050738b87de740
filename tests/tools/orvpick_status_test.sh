#!/usr/bin/env bash
# What status reports with each token (under Wine every process is elevated: the limited one comes
# from the launcher), with settings of the wrong type already in the registry, and what it says a
# program would get; status itself writes nothing. In a fresh prefix:
#   orvpick_status_test.sh TEMPLATE BIN_DIR TOOLS_DIR
set -uo pipefail
. "$(dirname "$0")/orvpick_support.sh" "$@"
settings='HKCU\Software\orv\FilePicker'
library=$(win "$bin/orvpicker.dll")
picker=$(win "$bin/orv_reference.exe")
export ORVPICK_EXE=$picker

orvpick status example_host.exe
check "limited: the version, the token and the host are named" eval 'code_is 0 && has "orvpick $ORV_VERSION" &&
    has "This console is not elevated, under Wine"'
check "limited: the first line says who serves, in one sentence" test "$(head -1 <<<"$OUT")" = \
    "The dialogs of programs started from this console, without a rule of their own: 64-bit, the picker: $picker; 32-bit, the system's dialog: COM uses C:\windows\system32\comdlg32.dll."
check "limited: the registration COM uses, with its version" eval '
    has "    machine-wide: $library (64-bit, version $ORV_VERSION)" &&
    has "    COM uses:     machine-wide (under Wine only the machine-wide one counts)"'
check "limited: the 32-bit view has the system's dialog" \
    has '    machine-wide: C:\windows\system32\comdlg32.dll (32-bit, not orvpicker)'
check "limited: ORVPICK_EXE is chosen" has "  ORVPICK_EXE: $picker: chosen"
check "limited: the picker serves the 64-bit host" has "  64-bit: the picker: $picker"
check "limited: the system's dialog the 32-bit one" \
    has '  32-bit: the system'"'"'s dialog: COM uses C:\windows\system32\comdlg32.dll'

ORV_FULL_TOKEN=1 orvpick status example_host.exe
check "elevated: said" has "This console is elevated, under Wine"
check "elevated: ORVPICK_EXE is passed over" has "  ORVPICK_EXE: $picker: ignored in an elevated program"
check "elevated: orv.exe beside the library is missing" \
    has "  beside the library: $(win "$bin/orv.exe"): does not exist"
check "elevated: so the system's dialog serves" has '  64-bit: the system'"'"'s dialog: no file manager found'
check "elevated: no log" has "  log:          off (elevated programs write no log)"

orvpick disable
orvpick status example_host.exe
check "Disabled is reported and decides" eval 'has "  Disabled:     set: the system'"'"'s dialog, except in programs whose rule is picker" &&
    has "  64-bit: the system'"'"'s dialog: \"Disabled\" is set"'
orvpick program example_host.exe picker
orvpick status example_host.exe
check "a picker rule wins over Disabled" eval 'has "  program example_host.exe: picker" &&
    has "  64-bit: the picker: $picker (the rule for example_host.exe, over \"Disabled\")"'
orvpick program example_host.exe system
orvpick enable
orvpick status Example_Host.EXE
check "a system rule decides without Disabled" \
    has '  64-bit: the system'"'"'s dialog: the rule for example_host.exe'

orvpick disable
orvpick status
check "with \"Disabled\" the first line says so" test "$(head -1 <<<"$OUT")" = \
    "The dialogs of programs started from this console, without a rule of their own: 64-bit, the system's dialog: \"Disabled\" is set; 32-bit, the system's dialog: COM uses C:\windows\system32\comdlg32.dll."
orvpick enable

# Values of the wrong type count as absent, as in the library.
wine reg add "$settings" /v Disabled /d 1 /f /reg:64 </dev/null >/dev/null 2>&1
wine reg add "$settings\\Programs" /v example_host.exe /d 0 /f /reg:64 </dev/null >/dev/null 2>&1
wine reg add "$settings" /v Exe /t REG_DWORD /d 1 /f /reg:64 </dev/null >/dev/null 2>&1
unset ORVPICK_EXE
orvpick status example_host.exe
check "a text Disabled is ignored" has "  Disabled:     ignored (not a DWORD)"
check "a text rule is ignored" has \
    '  program example_host.exe: ignored (not a DWORD of 0 or 1, or not a program'"'"'s file name): "Disabled" decides'
check "a DWORD Exe is not set" eval 'has "  Exe: not set" && has "  Exe:          ignored (not a text)"'
check "and nothing serves but the system's dialog" has '  64-bit: the system'"'"'s dialog: no file manager found'
check "and the first line says so" test "$(head -1 <<<"$OUT")" = \
    "The dialogs of programs started from this console, without a rule of their own: 64-bit, the system's dialog: no file manager found; 32-bit, the system's dialog: COM uses C:\windows\system32\comdlg32.dll."

# An "Exe" that names no file (as the installer stores what it is given) is marked in the settings.
while IFS='|' read -r exe line; do
    wine reg add "$settings" /v Exe /d "$exe" /f /reg:64 </dev/null >/dev/null 2>&1
    orvpick status
    check "Exe $exe: $line" has "  Exe:          $line"
done <<'EOF_EXE'
C:\nowhere\orv.exe|C:\nowhere\orv.exe (does not exist: the library passes it over)
orv.exe|orv.exe (not an absolute path shorter than 260 characters: the library passes it over)
C:\windows\notepad.exe|C:\windows\notepad.exe
EOF_EXE
wine reg delete "$settings" /v Exe /f /reg:64 </dev/null >/dev/null 2>&1
orvpick status
check "and one not set says so" has "  Exe:          not set"

# The log: which source wins, and what becomes of the lines; looking creates no file.
log_dir="$WINEPREFIX/drive_c/windows/temp"
wine reg add "$settings" /v Log /d 'C:\windows\temp\status.log' /f /reg:64 </dev/null >/dev/null 2>&1
orvpick status
check "Log is reported" has '  log:          C:\windows\temp\status.log (from Log), made by the first line'
check "and status did not make it" test ! -e "$log_dir/status.log"
ORVPICK_LOG='C:\windows\temp\env.log' orvpick status
check "ORVPICK_LOG wins" has '  log:          C:\windows\temp\env.log (from ORVPICK_LOG), made by the first line'
wine reg add "$settings" /v Log /d 'C:\nowhere\status.log' /f /reg:64 </dev/null >/dev/null 2>&1
orvpick status
check "a log in a missing folder" \
    has '  log:          C:\nowhere\status.log (from Log), in a folder that does not exist: no line is written'
wine reg add "$settings" /v Log /d 'C:\windows' /f /reg:64 </dev/null >/dev/null 2>&1
orvpick status
check "a log that is a folder" has '  log:          C:\windows (from Log), not a file on a disk: no line is written'
finish
