#!/usr/bin/env bash
# report: the file's content with the settings, status's answer and the log's last lines; the user's
# profile folder written as %USERPROFILE% in each of its forms (the profile as USERPROFILE names it, in
# another letter case and in its 8.3 form, and Wine's C:\users\<name>); a log that is not orvpicker's
# left out; and a FILE that cannot be written. In a fresh prefix:
#   orvpick_report_test.sh TEMPLATE BIN_DIR TOOLS_DIR
set -uo pipefail
. "$(dirname "$0")/orvpick_support.sh" "$@"
settings='HKCU\Software\orv\FilePicker'
library=$(win "$bin/orvpicker.dll")
user=$(wine cmd /c 'echo %USERNAME%' </dev/null 2>/dev/null | tr -d '\r')
wine_profile="C:\\users\\$user"

# A profile whose long name has an 8.3 form of its own: Wine reads USERPROFILE from here at each start.
profile='C:\users\Profile Of Report'
mkdir -p "$WINEPREFIX/drive_c/users/Profile Of Report"
wine reg add 'HKCU\Volatile Environment' /v USERPROFILE /d "$profile" /f </dev/null >/dev/null 2>&1
short=$(wine winepath -s "$profile" </dev/null 2>/dev/null | tr -d '\r')
check "the profile has an 8.3 form ($short)" eval 'test -n "$short" && test "$short" != "$profile"'

orvpick disable
orvpick exe 'C:\windows\notepad.exe'
orvpick program notepad.exe picker
orvpick log 'c:\USERS\profile of report\orvpicker.log'
# 201 lines of one program, then three of a path each under a form of the profile or beside it: the
# last 200 lines begin with the filler's seventh.
write_log() { "$tools/wine-run.sh" "$bin/log_writer.exe" "$@" </dev/null >/dev/null 2>&1; }
write_log filler 200
write_log "picked $short\\a.txt" 1
write_log "picked ${wine_profile^^}\\Documents\\b.txt" 1
write_log "picked ${wine_profile}ed\\c.txt" 1

orvpick report
path=$(sed -n 's/^wrote the report to //p' <<<"$OUT")
check "report without FILE writes to the temporary folder, named by the time, and prints its path" eval 'code_is 0 &&
    grep -qxE "C:\\\\users\\\\$user\\\\Temp\\\\orvpicker-report-[0-9]{8}-[0-9]{6}\\.txt" <<<"$path"'
check "and says that its log lines hold picked paths" has \
    'its log lines hold the paths that programs showed and picked (the profile folder is written as %USERPROFILE%): read it before you send it'
report=$(tr -d '\r' <"$(wine winepath -u "$path" </dev/null 2>/dev/null)")
echo "--- the report:"
sed 's/^/  | /' <<<"$report" | grep -v ' filler 0000[0-9][0-9] \| filler 00[01][0-9][0-9] ' | head -80
in_report() { grep -qxF -- "$1" <<<"$report"; }
while IFS= read -r line; do
    check "the report holds \"$line\"" in_report "$line"
done <<EOF_LINES
orvpicker problem report
  machine:      x64
  The dialogs of programs started from this console, without a rule of their own: 64-bit, the system's dialog: "Disabled" is set; 32-bit, the system's dialog: COM uses C:\\windows\\system32\\comdlg32.dll.
  orvpick $ORV_VERSION
  This console is not elevated, under Wine
      machine-wide: $library (64-bit, version $ORV_VERSION)
    Disabled:     set: the system's dialog, except in programs whose rule is picker
    Exe:          C:\\windows\\notepad.exe
    program notepad.exe: picker
    log:          %USERPROFILE%\\orvpicker.log (from Log)
    none runs: every Show starts the file manager
Log: the last 200 lines of %USERPROFILE%\\orvpicker.log (from Log); they hold the paths that programs showed and picked
EOF_LINES
check "the report names Windows' version and Wine's" eval 'grep -qxE "  version:      [0-9]+\\.[0-9]+\\.[0-9]+" <<<"$report" &&
    grep -qxE "  under Wine:   yes, Wine [0-9].*" <<<"$report"'
check "it says that the log's lines hold picked paths, and how the profile is written" grep -qF \
    "The user's profile folder is written as %USERPROFILE%. The log's lines at the end hold the paths that programs showed and picked" <<<"$report"
check "the log's last 200 lines, no more" eval 'grep -qF "log_writer.exe: filler 00006 " <<<"$report" &&
    ! grep -qF "log_writer.exe: filler 00005 " <<<"$report" &&
    test "$(sed -n "/^Log: /,\$p" <<<"$report" | wc -l)" -eq 201'
check "the 8.3 form and Wine's form, in another case, are written as %USERPROFILE%" eval '
    grep -qF "log_writer.exe: picked %USERPROFILE%\\a.txt " <<<"$report" &&
    grep -qF "log_writer.exe: picked %USERPROFILE%\\Documents\\b.txt " <<<"$report"'
check "a folder whose name only begins like the profile stays" grep -qF "picked ${wine_profile}ed\\c.txt " <<<"$report"
check "no form of the profile is left" eval '! grep -qiF "$profile" <<<"$report" && ! grep -qiF "$short" <<<"$report" &&
    test "$(grep -ciF "$wine_profile\\" <<<"$report")" -eq 0'

# Given a FILE, the report goes there; one that cannot be written fails with the reason.
orvpick report 'C:\windows\temp\given.txt'
check "report FILE writes FILE" eval 'code_is 0 && has "wrote the report to C:\\windows\\temp\\given.txt" &&
    test "$(head -1 "$WINEPREFIX/drive_c/windows/temp/given.txt" | tr -d "\\r")" = "orvpicker problem report"'
while IFS='|' read -r file; do
    orvpick report "$file"
    check "report $file fails: it cannot be written" eval 'code_is 1 && test -z "$OUT" &&
        grep -qE "^orvpick: report: cannot write ${file//\\/\\\\} \\(error [0-9]+\\)\$" <<<"$ERR"'
done <<'EOF_FILES'
C:\nowhere\report.txt
C:\windows
EOF_FILES

# Without a log, or with a file that is not orvpicker's log, no file's content is in the report.
while IFS='|' read -r set_up line; do
    eval "$set_up"
    orvpick report 'C:\windows\temp\given.txt'
    report=$(tr -d '\r' <"$WINEPREFIX/drive_c/windows/temp/given.txt")
    check "report: $line" eval 'code_is 0 && in_report "  none: $line" && ! grep -qF "my notes" <<<"$report"'
done <<'EOF_LOGS'
orvpick log off|"Log" is not set; turn it on with "orvpick log PATH", repeat what went wrong, then run "orvpick report" again
wine reg add "$settings" /v Log /d 'C:\windows\temp\new.log' /f /reg:64 </dev/null >/dev/null 2>&1|no program has written a line to C:\windows\temp\new.log (from Log) yet; repeat what went wrong, then run "orvpick report" again
orvpick log 'C:\windows\temp\new.log'|no program has written a line to C:\windows\temp\new.log (from Log) yet; repeat what went wrong, then run "orvpick report" again
printf 'my notes\r\n' >"$WINEPREFIX/drive_c/windows/temp/notes.txt"; wine reg add "$settings" /v Log /d 'C:\windows\temp\notes.txt' /f /reg:64 </dev/null >/dev/null 2>&1|left out: C:\windows\temp\notes.txt (from Log) is not orvpicker's log (its first line is not orvpicker's version line)
EOF_LOGS
finish
