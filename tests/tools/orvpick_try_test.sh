#!/usr/bin/env bash
# try, and the program rules through a real host (the example host, which gets its dialogs from COM):
# a rule of 0 gives the system's dialog, one of 1 the picker under "Disabled", with either token;
# status explains both. In a fresh prefix, with the library installed beside the reference picker as
# orv.exe:  orvpick_try_test.sh TEMPLATE BIN_DIR TOOLS_DIR
set -uo pipefail
. "$(dirname "$0")/orvpick_support.sh" "$@"
. "$(dirname "$0")/../support/log_lines.sh"

install="$WINEPREFIX/drive_c/orvdemo"
mkdir -p "$install"
cp "$bin/orvpicker.dll" "$install/orvpicker.dll"
cp "$bin/orv_reference.exe" "$install/orv.exe"
for clsid in '{DC1C5A9C-E88A-4DDE-A5A1-60F82A20AEF7}' '{C0B4E2F3-BA21-4773-8DBA-335EC946EB8B}'; do
    wine reg add "HKLM\\Software\\Classes\\CLSID\\$clsid\\InprocServer32" /ve /d 'C:\orvdemo\orvpicker.dll' /f \
        /reg:64 </dev/null >/dev/null 2>&1
done
export ORVPICK_LOG='C:\windows\temp\rules.log'
log="$WINEPREFIX/drive_c/windows/temp/rules.log"

limited_picker='orvpick.exe (64-bit, not elevated): the picker: C:\orvdemo\orv.exe'
ORVPICK_EXTRA='--choose C:\windows\win.ini' orvpick try
check "try open: why, whose object, and the pick" eval 'code_is 0 && has "$limited_picker" &&
    has "Open dialog object from C:\\orvdemo\\orvpicker.dll" && has "picked: C:\\windows\\win.ini"'
ORVPICK_EXTRA='--choose C:\windows\temp\try-save.txt' orvpick try save
check "try save" eval 'code_is 0 && has "Save dialog object from C:\\orvdemo\\orvpicker.dll" &&
    has "picked: C:\\windows\\temp\\try-save.txt"'
ORVPICK_EXTRA='--cancel' orvpick try
check "try, cancelled" eval 'code_is 1 && has "cancelled"'

# --timeout closes whichever dialog serves, through Close, and try says why that one serves: the
# picker (a stand-in that waits), the system's dialog after the library fell back (a stand-in that ends
# at once), and the system's dialog by a rule for orvpick.exe, with either token.
standin=$(win "$bin/orv_standin.exe")
printf 'watchdog 20000\nconnect\nexpect go\nsend ready\t$WINDOW\n' >"$WINEPREFIX/drive_c/waits.txt"
printf 'exit 0\n' >"$WINEPREFIX/drive_c/ends.txt"
closed() { # the reason; then the line saying so, and no other ending
    code_is 1 && has "$1" && has "closed after 1 second" && ! has "cancelled"
}
ORVPICK_EXE=$standin ORVPICK_EXTRA='C:\waits.txt' orvpick try --timeout 1
check "try --timeout closes the picker" closed "orvpick.exe (64-bit, not elevated): the picker: $standin"
ORVPICK_EXE=$standin ORVPICK_EXTRA='C:\ends.txt' orvpick try save --timeout 1
fell_back="the system's dialog served instead (C:\\windows\\system32\\comdlg32.dll): the file manager could not"
fell_back+=" serve; the log says why"
check "and the system's dialog the library fell back to, which try names" eval '
    closed "orvpick.exe (64-bit, not elevated): the picker: $standin" && has "$fell_back"'
orvpick program orvpick.exe system
orvpick try --timeout 1
check "and the system's dialog by a rule" closed \
    "orvpick.exe (64-bit, not elevated): the system's dialog: the rule for orvpick.exe"
ORV_FULL_TOKEN=1 orvpick try save --timeout 1
check "and so in an elevated console" closed \
    "orvpick.exe (64-bit, elevated): the system's dialog: the rule for orvpick.exe"
orvpick program orvpick.exe default

# The host reports who served the dialog on screen and closes a system dialog, which nobody can click
# here; the reference picker chooses, or with the full token (which ignores ORVPICK_EXTRA) cancels.
host() { # --pick or --system-dialog
    : >"$log"
    OUT=$(ORVPICK_EXTRA='--choose C:\windows\win.ini' "$tools/wine-run.sh" "$bin/example_host.exe" "$1" \
        </dev/null 2>/dev/null | tr -d '\r')
    CODE=$?
}
system_dialog='the dialog on screen is served by C:\windows\system32\comdlg32.dll'
picker='the dialog on screen is served by C:\orvdemo\orvpicker.dll'
logged() { grep -qxF "$1" < <(log_lines "$log"); }

orvpick program example_host.exe system
host --system-dialog
check "rule 0: the system's dialog" eval 'has "$system_dialog" && logged "program rule for example_host.exe: system dialog"'
check "the host says so" has "the system's dialog served it because the rule for example_host.exe says so"
ORV_FULL_TOKEN=1 host --system-dialog
check "rule 0 in an elevated host" has "$system_dialog"
orvpick status example_host.exe
check "status explains rule 0" has "  64-bit: the system's dialog: the rule for example_host.exe"

orvpick disable
orvpick program example_host.exe picker
host --pick
check "rule 1: the picker under Disabled" eval 'has "picked: C:\\windows\\win.ini" &&
    logged "program rule for example_host.exe: picker"'
ORV_FULL_TOKEN=1 host --system-dialog
check "rule 1 in an elevated host" has "$picker"
orvpick status example_host.exe
check "status explains rule 1" \
    has '  64-bit: the picker: C:\orvdemo\orv.exe (the rule for example_host.exe, over "Disabled")'

orvpick program example_host.exe default
host --system-dialog
check "without a rule Disabled decides" eval 'has "$system_dialog" && ! grep -q "program rule" "$log"'
check "the host says so" has "the system's dialog served it because \"Disabled\" is set"
finish
