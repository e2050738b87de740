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

# What a user's set-up writes: both views (the 32-bit one as register writes it beside a 32-bit library),
# each setting, a rule, a remembered folder as the library keeps it, and a log with a line in it.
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
    printf 'a line\r\n' >"$log"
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
check "without --log the log file stays, and it says so" eval 'test -s "$log" &&
    has "kept the log file $log_win (\"orvpick reset --log\" removes it)"'
orvpick reset
check "reset with nothing written" eval 'code_is 0 &&
    test "$OUT" = "nothing to remove: no settings and no per-user registration for the current user"'

write_all 'C:\orvpicker\orvpicker.dll'
orvpick reset --log
check "reset --log removes the log file as well" eval 'code_is 0 && test ! -e "$log" &&
    has "removed the log file $log_win" && has "$removed_settings" && settings_gone && ! registered 64'
orvpick reset --log
check "reset --log with nothing written" eval 'code_is 0 &&
    has "no log file to remove: \"Log\" was not set" &&
    has "nothing to remove: no settings and no per-user registration for the current user"'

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
    orvpick reset
    check "and keeps a registration of a library elsewhere" eval 'code_is 0 && registered 64 &&
        grep -qF "kept the per-user registration for 64-bit programs (C:\\orvpicker\\orvpicker.dll): orvpicker is" \
            <<<"$OUT"'
fi
finish
