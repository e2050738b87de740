#!/usr/bin/env bash
# reset: in a prefix where the command and the library wrote everything they write for a user, then
# where nothing is written, and where the installer's folder holds the registered library. Keys are
# read back in both views of the per-user classes. In a fresh prefix:
#   orvpick_reset_test.sh TEMPLATE BIN_DIR TOOLS_DIR
set -uo pipefail
. "$(dirname "$0")/orvpick_support.sh" "$@"
declare -A views=([64]='HKCU\Software\Classes\CLSID' [32]='HKCU\Software\Classes\WOW6432Node\CLSID')
classes=('{DC1C5A9C-E88A-4DDE-A5A1-60F82A20AEF7}' '{C0B4E2F3-BA21-4773-8DBA-335EC946EB8B}')
settings='HKCU\Software\orv\FilePicker'
registered() { # view
    local clsid
    for clsid in "${classes[@]}"; do
        key_exists "${views[$1]}\\$clsid\\InprocServer32" || return 1
    done
}
settings_gone() { ! key_exists "$settings" && ! key_exists 'HKCU\Software\orv'; }

install="$WINEPREFIX/drive_c/orvpicker"
mkdir -p "$install"
cp "$bin/orvpicker.dll" "$install/orvpicker.dll"
log_win='C:\windows\temp\reset.log'
log="$WINEPREFIX/drive_c/windows/temp/reset.log"

# A log as the library writes it: log_writer's lines through the library's own log, to what "Log" names.
write_log() {
    "$tools/wine-run.sh" "$bin/log_writer.exe" reset 2 </dev/null >/dev/null 2>&1
}
# "Log" as written before log judged the file it names.
set_log() { wine reg add "$settings" /v Log /d "$1" /f /reg:64 </dev/null >/dev/null 2>&1; }

# What a user's set-up writes: both views (the 32-bit one as register writes it beside a 32-bit library),
# each setting, a rule, a remembered folder as the library keeps it, and a log with lines in it.
write_all() { # the library to register
    orvpick register "$1"
    local clsid
    for clsid in "${classes[@]}"; do
        wine reg add "${views[32]}\\$clsid\\InprocServer32" /ve /d "${1%\\*}\\orvpicker32.dll" /f /reg:64 \
            </dev/null >/dev/null 2>&1
    done
    orvpick disable
    orvpick exe 'C:\windows\notepad.exe'
    orvpick program notepad.exe picker
    orvpick log "$log_win"
    wine reg add "$settings\\Folders" /v notepad.exe /d 'C:\windows' /f /reg:64 </dev/null >/dev/null 2>&1
    write_log
}
removed_settings='removed HKEY_CURRENT_USER\Software\orv\FilePicker: "Disabled", "Exe", "Log", 1 remembered folder,'
removed_settings+=' 1 program rule'

write_all 'C:\orvpicker\orvpicker.dll'
orvpick reset
check "reset lists what it removed" eval 'code_is 0 &&
    has "removed the per-user registration for 64-bit programs (C:\\orvpicker\\orvpicker.dll)" &&
    has "removed the per-user registration for 32-bit programs (C:\\orvpicker\\orvpicker32.dll)" &&
    has "$removed_settings"'
check "and removed it, the empty parent key too" eval '! registered 64 && ! registered 32 && settings_gone'
check "without --log the log file stays, and it says where and how to delete it" eval 'test -s "$log" &&
    has "kept the log file $log_win: delete it yourself when it is no longer needed (with \"Log\" removed, \"orvpick reset --log\" no longer finds it)"'
orvpick reset
check "reset with nothing written" eval 'code_is 0 &&
    test "$OUT" = "nothing to remove: no settings and no per-user registration for the current user"'

write_all 'C:\orvpicker\orvpicker.dll'
orvpick reset --log
check "reset --log removes the log file as well" eval 'code_is 0 && test ! -e "$log" &&
    has "removed the log file $log_win" && has "$removed_settings" && settings_gone && ! registered 64'
orvpick log "$log_win"
orvpick reset --log
check "reset --log removes an empty log file" eval 'code_is 0 && test ! -e "$log" && has "removed the log file $log_win"'
orvpick reset --log
check "reset --log with nothing written" eval 'code_is 0 &&
    has "no log file to remove: \"Log\" was not set" &&
    has "nothing to remove: no settings and no per-user registration for the current user"'

# Files that "Log" may name (set before log refused them) that the library did not write, each kept with
# its reason while "Log" goes: the user's text, a log begun by a version before the version line, the
# user's text with log lines appended after it, and a unix link to a log (Wine shows it as a plain file).
temp="$WINEPREFIX/drive_c/windows/temp"
not_log='not orvpicker'"'"'s log (it is not empty, and its first line is not orvpicker'"'"'s version line)'
link_kept='a link, and reset removes neither a link nor what it points to'
while IFS='|' read -r name make reason; do
    rm -f "$log" "$temp/$name"
    eval "$make"
    before=$(md5sum <"$temp/$name")
    set_log "C:\\windows\\temp\\$name"
    orvpick reset --log
    check "reset --log keeps $name: $reason" eval 'code_is 0 && has "kept C:\\windows\\temp\\$name: $reason" &&
        test "$(md5sum <"$temp/$name")" = "$before" && settings_gone'
done <<EOF_KEPT
notes.txt|printf 'my notes\r\n' >"\$temp/notes.txt"|$not_log
old.log|printf 'Show open owner=0000000000000000 options=8 types=0\r\n' >"\$temp/old.log"|$not_log
appended.txt|printf 'my notes\r\n' >"\$temp/appended.txt"; set_log 'C:\windows\temp\appended.txt'; write_log|$not_log
link.log|set_log "\$log_win"; write_log; ln -s "\$log" "\$temp/link.log"|$link_kept
EOF_KEPT
check "the link's target stays too" test -s "$log"
rm -f "$log" "$temp"/{notes.txt,old.log,appended.txt,link.log}

# log takes a new file, an empty one or a log of orvpicker's, and refuses any other.
printf 'my notes\r\n' >"$temp/notes.txt"
orvpick log 'C:\windows\temp\notes.txt'
check "log refuses a file of the user's" eval 'code_is 1 && ! key_exists "$settings" &&
    grep -qxF "orvpick: log: \"C:\\windows\\temp\\notes.txt\" is neither empty nor orvpicker'"'"'s log (its first line is not orvpicker'"'"'s version line): name a new file, an empty one or a log of orvpicker'"'"'s" <<<"$ERR"'
orvpick log "$log_win"
check "log takes a new file" eval 'code_is 0 && test -e "$log"'
orvpick log "$log_win"
check "and the same file, empty" code_is 0
write_log
orvpick log "$log_win"
check "and once the library wrote to it" eval 'code_is 0 && test "$(value "$settings" Log)" = "REG_SZ $log_win"'
orvpick reset --log
rm -f "$temp/notes.txt"

# A log file that another program holds open stays, and so does "Log", which names it for the next
# reset --log; the other settings go. cmd holds its input without letting it be deleted; the ping's
# output shows that it runs.
write_all 'C:\orvpicker\orvpicker.dll'
rm -f "$temp/held.txt"
wine cmd /c 'ping -n 12 127.0.0.1 <C:\windows\temp\reset.log >C:\windows\temp\held.txt' </dev/null >/dev/null 2>&1 &
holder=$!
for _ in $(seq 100); do
    [ -s "$temp/held.txt" ] && break
    sleep 0.1
done
orvpick reset --log
check "reset --log keeps a log file held open, and \"Log\" with it" eval 'code_is 1 && test -s "$log" &&
    test "$(value "$settings" Log)" = "REG_SZ $log_win" && test -z "$(value "$settings" Exe)" &&
    ! key_exists "$settings\\Programs" && ! registered 64 &&
    grep -qF "orvpick: reset: cannot remove the log file $log_win (error 32)" <<<"$ERR" &&
    has "removed from HKEY_CURRENT_USER\\Software\\orv\\FilePicker: \"Disabled\", \"Exe\", 1 remembered folder, 1 program rule" &&
    has "kept \"Log\", which names the log file $log_win: \"orvpick reset --log\" removes both once the file can be removed"'
wait "$holder"
orvpick reset --log
check "once it is closed, reset --log removes both" eval 'code_is 0 && test ! -e "$log" && settings_gone &&
    has "removed the log file $log_win" && has "removed HKEY_CURRENT_USER\\Software\\orv\\FilePicker: \"Log\""'
rm -f "$temp/held.txt"

# A registration of a library in the installer's folder is the installer's: reset leaves it, and says
# how to remove it; the settings still go. unregister says that register restores it.
local_app=$(wine cmd /c 'echo %LOCALAPPDATA%' </dev/null 2>/dev/null | tr -d '\r')
installed="$local_app\\Programs\\orvpicker"
installed_unix=$(wine winepath -u "$installed" </dev/null 2>/dev/null)
mkdir -p "$installed_unix"
cp "$bin/orvpicker.dll" "$installed_unix/orvpicker.dll"
write_all "$installed\\orvpicker.dll"
uninstall=' uninstall orvpicker through the installed apps to remove it'
orvpick reset
check "reset keeps the installer's registration" eval 'code_is 0 && registered 64 && registered 32 &&
    has "kept the per-user registration for 64-bit programs ($installed\\orvpicker.dll): the installer made it;$uninstall"'
check "and removes the settings" eval 'has "$removed_settings" && settings_gone'
orvpick unregister
check "unregister of the installer's registration says that register restores it" eval 'code_is 0 &&
    ! registered 64 &&
    grep -qF "note: the installer made this registration: \"orvpick register\" restores it" <<<"$OUT"'

# An installed product of orvpicker's upgrade code (ORV_UPGRADE_CODE): a per-user package of nothing but
# one value, made with wixl. reset then keeps any per-user registration, wherever its library lies.
if ! command -v wixl >/dev/null; then
    echo "FAILED: wixl is missing (tools/setup.sh installs it)"
    failures=$((failures + 1))
else
    cat >"$WINEPREFIX/drive_c/product.wxs" <<EOF_WXS
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="orvpicker" Version="0.0.1" Manufacturer="orvpicker" Language="1033"
           UpgradeCode="$ORV_UPGRADE_CODE">
    <Package InstallScope="perUser" Compressed="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Component Id="Marker" Guid="3F2A8C1E-7B4D-4E9A-9C3B-2D1E5F6A7B8C">
        <RegistryValue Root="HKCU" Key="Software\orvpicker-reset-test" Name="x" Type="string" Value="1" KeyPath="yes"/>
      </Component>
    </Directory>
    <Feature Id="All" Level="1"><ComponentRef Id="Marker"/></Feature>
  </Product>
</Wix>
EOF_WXS
    wixl -o "$WINEPREFIX/drive_c/product.msi" "$WINEPREFIX/drive_c/product.wxs" 2>/dev/null
    wine msiexec /i 'C:\product.msi' /qn </dev/null >/dev/null 2>&1
    orvpick reset
    check "with the product installed and nothing registered, reset says how to uninstall it" eval 'code_is 0 &&
        has "note: orvpicker is installed: uninstall it through the installed apps to remove its files"'
    orvpick register 'C:\orvpicker\orvpicker.dll'
    check "register warns that the installed product's uninstall removes its registration" eval 'code_is 0 &&
        grep -qxF "warning: this replaces the registration that orvpicker'"'"'s installer owns: uninstalling orvpicker through the installed apps removes the per-user registration, this one too, and programs then get what the machine-wide registrations give; \"$installed\\orvpick.exe register\" restores the installer'"'"'s" <<<"$OUT"'
    orvpick reset
    check "and keeps a registration of a library elsewhere" eval 'code_is 0 && registered 64 &&
        grep -qF "kept the per-user registration for 64-bit programs (C:\\orvpicker\\orvpicker.dll): orvpicker is" \
            <<<"$OUT"'
fi
finish
