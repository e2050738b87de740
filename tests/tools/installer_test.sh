#!/usr/bin/env bash
# The per-user installer under Wine's msiexec, in a fresh prefix: what an installation writes (with and
# without ORV_EXE), an upgrade from an older version, a downgrade refused, and an uninstall that leaves
# nothing it wrote but an "Exe" the user changed since.
#   installer_test.sh TEMPLATE BIN_DIR TOOLS_DIR PACKAGING_DIR VERSION UPGRADE_CODE BIN32_DIR
set -uo pipefail
if ! command -v wixl >/dev/null || ! command -v msiinfo >/dev/null; then
    echo "SKIPPED: wixl or msitools is missing, so no installer can be built and read (./tools/setup.sh installs them)"
    exit 77
fi
packaging=$(realpath "$4")
version=$5
upgrade_code=$6
bin32=$7
older=0.0.1
# Wine would copy the Start-menu entry into the desktop's menus outside the prefix.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
. "$(dirname "$0")/orvpick_support.sh" "$1" "$2" "$3"
CODE=0
ERR=
OUT=

# Both installers from the build's files and the one template, the older with a lower version.
work=$(mktemp -d "$WINEPREFIX/drive_c/msi.XXXXXX")
dll32=$bin32/orvpicker32.dll
if [ ! -f "$dll32" ]; then
    echo "note: no $dll32 (the windows32 preset is not built); Wine's 32-bit shell32.dll stands in"
    dll32=$WINEPREFIX/drive_c/windows/syswow64/shell32.dll
fi
for v in "$version" "$older"; do
    if ! cmake -DORV_MSI_OUT="$work/orvpicker-$v.msi" -DORV_MSI_VERSION="$v" -DORV_MSI_UPGRADE_CODE="$upgrade_code" \
        -DORV_MSI_DLL64="$bin/orvpicker.dll" -DORV_MSI_DLL32="$dll32" -DORV_MSI_ORVPICK="$bin/orvpick.exe" \
        -DORV_MSI_LICENSE="$packaging/../LICENSE" -DORV_MSI_NOTICES="$packaging/../THIRD-PARTY-NOTICES" \
        -P "$packaging/msi.cmake"; then
        echo "FAILED: the installer of version $v could not be built"
        exit 1
    fi
done
msi="$(win "$work")\\orvpicker-$version.msi"
older_msi="$(win "$work")\\orvpicker-$older.msi"

launch_conditions() { msiinfo export "$1" LaunchCondition | tr -d '\r'; }

msiexec() { # arguments; sets CODE and OUT
    local out
    out=$(mktemp)
    ORV_FULL_TOKEN=1 "$tools/wine-run.sh" msiexec "$@" </dev/null >"$out" 2>&1
    CODE=$?
    OUT=$(tr -d '\r' <"$out")
    rm -f "$out"
}

unix_of() { echo "$WINEPREFIX/drive_c/$(echo "${1#[Cc]:\\}" | sed 's|\\|/|g')"; }
folder_of() { ORV_FULL_TOKEN=1 "$tools/wine-run.sh" cmd /c "echo %$1%" </dev/null 2>/dev/null | tr -d '\r'; }
local_app=$(folder_of LOCALAPPDATA)
app_data=$(folder_of APPDATA)
if [[ "$local_app" != [Cc]:\\* || "$app_data" != [Cc]:\\* ]]; then
    echo "FAILED: the user's folders could not be read ('$local_app', '$app_data')"
    exit 1
fi
programs_unix=$(unix_of "$local_app\\Programs")
folder="$local_app\\Programs\\orvpicker"
folder_unix=$(unix_of "$folder")
shortcut_unix=$(unix_of "$app_data\\Microsoft\\Windows\\Start Menu\\Programs\\orvpicker status.lnk")
[ -d "$programs_unix" ] && programs_before=yes || programs_before=no

classes='HKCU\Software\Classes\CLSID'
classes32='HKCU\Software\Classes\WOW6432Node\CLSID'
clsids=('{DC1C5A9C-E88A-4DDE-A5A1-60F82A20AEF7}' '{C0B4E2F3-BA21-4773-8DBA-335EC946EB8B}')
settings='HKCU\Software\orv\FilePicker'
own='HKCU\Software\orv\orvpicker'

# The installed apps' entries of orvpicker, one line each: "VERSION|INSTALL LOCATION". Wine writes
# per-user ones under HKLM; Windows keeps them per user.
entries() {
    local root
    for root in 'HKLM' 'HKCU'; do
        wine reg query "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s /reg:64 </dev/null \
            2>/dev/null | tr -d '\r'
    done | awk '/^HKEY_/ { if (name == "orvpicker") print version "|" location; name = version = location = "" }
                $1 == "DisplayName" { $1 = $2 = ""; sub(/^ +/, ""); name = $0 }
                $1 == "DisplayVersion" { version = $3 }
                $1 == "InstallLocation" { $1 = $2 = ""; sub(/^ +/, ""); location = $0 }
                END { if (name == "orvpicker") print version "|" location }'
}

# The shortcut's target and arguments are UTF-16 strings in the link file.
shortcut_runs() { [ -f "$shortcut_unix" ] && strings -el "$shortcut_unix" | grep -qi 'orvpick\.exe' &&
                  strings -el "$shortcut_unix" | grep -qx 'status'; }

# Everything an installation writes, with the "Exe" expected ("" for none).
check_installed() { # what, version, Exe
    local what=$1 v=$2 exe=$3 clsid name
    for name in orvpicker.dll orvpicker32.dll orvpick.exe LICENSE.txt THIRD-PARTY-NOTICES.txt; do
        check "$what: $name installed" test -f "$folder_unix/$name"
    done
    for clsid in "${clsids[@]}"; do
        check "$what: $clsid for 64-bit programs" eval \
            '[ "$(value "$classes\\$clsid\\InprocServer32" "")" = "REG_SZ $folder\\orvpicker.dll" ] &&
             [ "$(value "$classes\\$clsid\\InprocServer32" ThreadingModel)" = "REG_SZ Apartment" ]'
        check "$what: $clsid for 32-bit programs" eval \
            '[ "$(value "$classes32\\$clsid\\InprocServer32" "")" = "REG_SZ $folder\\orvpicker32.dll" ] &&
             [ "$(value "$classes32\\$clsid\\InprocServer32" ThreadingModel)" = "REG_SZ Apartment" ]'
    done
    if [ -n "$exe" ]; then
        check "$what: Exe is $exe" eval '[ "$(value "$settings" Exe)" = "REG_SZ $exe" ]'
    else
        check "$what: no Exe" eval '[ -z "$(value "$settings" Exe)" ]'
    fi
    check "$what: one entry in the installed apps, version $v, at the install folder" \
        eval '[ "$(entries)" = "$v|$folder\\" ]'
    check "$what: the Start-menu entry \"orvpicker status\" runs orvpick.exe status" shortcut_runs
}

# Nothing of an installation left; a value the user wrote stays.
check_removed() { # what, the user's Exe ("" for none)
    local what=$1 exe=$2 clsid
    check "$what: the install folder is gone" test ! -e "$folder_unix"
    if [ "$programs_before" = no ]; then
        check "$what: the Programs folder it made is gone" test ! -e "$programs_unix"
    fi
    check "$what: the Start-menu entry is gone" test ! -e "$shortcut_unix"
    for clsid in "${clsids[@]}"; do
        check "$what: no $clsid in either view" eval \
            '! key_exists "$classes\\$clsid" && ! key_exists "$classes32\\$clsid"'
    done
    check "$what: no installer's key" eval '! key_exists "$own"'
    if [ -n "$exe" ]; then
        check "$what: the user's own Exe stays" eval '[ "$(value "$settings" Exe)" = "REG_SZ $exe" ]'
    else
        check "$what: no settings key left" eval '! key_exists "$settings"'
    fi
    check "$what: no entry in the installed apps" eval '[ -z "$(entries)" ]'
}

# Each case: what the user does (msiexec, or a value written by hand), then the checks of what is there.
msiexec /i "$msi" /qn 'ORV_EXE=C:\fm\orv.exe'
check "install with ORV_EXE succeeds" code_is 0
check_installed "with ORV_EXE" "$version" 'C:\fm\orv.exe'
OUT=$(set -o pipefail; ORV_FULL_TOKEN=1 "$tools/wine-run.sh" "$folder_unix/orvpick.exe" status </dev/null 2>/dev/null |
      tr -d '\r')
CODE=$?
check "the installed orvpick.exe status runs and names the installed version" eval \
    'code_is 0 && grep -q "^Installed: orvpicker $version, by the installer in " <<<"$OUT"'
msiexec /x "$msi" /qn
check "uninstall succeeds" code_is 0
check_removed "after uninstall" ""

# The "Exe" the installer wrote goes with it only while it is still that: one the user changed since stays.
msiexec /i "$msi" /qn 'ORV_EXE=C:\fm\orv.exe'
wine reg add "$settings" /v Exe /d 'C:\mine\orv.exe' /f /reg:64 </dev/null >/dev/null 2>&1
msiexec /x "$msi" /qn
check "uninstall after the user changed Exe succeeds" code_is 0
check_removed "after uninstall, the Exe the user changed" 'C:\mine\orv.exe'
wine reg delete "$settings" /f /reg:64 </dev/null >/dev/null 2>&1

# An "Exe" the user set before is neither taken over nor removed.
wine reg add "$settings" /v Exe /d 'C:\mine\orv.exe' /f /reg:64 </dev/null >/dev/null 2>&1
msiexec /i "$msi" /qn
check "install without ORV_EXE succeeds" code_is 0
check_installed "without ORV_EXE" "$version" 'C:\mine\orv.exe'
msiexec /x "$msi" /qn
check_removed "after uninstall, the user's Exe" 'C:\mine\orv.exe'
wine reg delete "$settings" /f /reg:64 </dev/null >/dev/null 2>&1

# An upgrade carries the record of the Exe the older version wrote: unchanged, it goes at uninstall.
msiexec /i "$older_msi" /qn 'ORV_EXE=C:\fm\orv.exe'
msiexec /i "$msi" /qn
check "the upgrade of an unchanged Exe succeeds" code_is 0
check_installed "upgraded, Exe unchanged" "$version" 'C:\fm\orv.exe'
msiexec /x "$msi" /qn
check_removed "after uninstalling the upgrade of an unchanged Exe" ""
# One given ORV_EXE records that instead.
msiexec /i "$older_msi" /qn 'ORV_EXE=C:\fm\orv.exe'
msiexec /i "$msi" /qn 'ORV_EXE=C:\fm3\orv.exe'
check_installed "upgraded with ORV_EXE" "$version" 'C:\fm3\orv.exe'
msiexec /x "$msi" /qn
check_removed "after uninstalling the upgrade with ORV_EXE" ""

# An upgrade replaces the older version in place and keeps the Exe it wrote, as the user changed it
# since, and so does its uninstall; an older version is then refused.
msiexec /i "$older_msi" /qn 'ORV_EXE=C:\fm\orv.exe'
check "the older version installs" code_is 0
check_installed "older version" "$older" 'C:\fm\orv.exe'
wine reg add "$settings" /v Exe /d 'C:\fm2\orv.exe' /f /reg:64 </dev/null >/dev/null 2>&1
msiexec /i "$msi" /qn
check "the upgrade succeeds" code_is 0
check_installed "upgraded" "$version" 'C:\fm2\orv.exe'
msiexec /i "$older_msi" /qn /l*v "$(win "$work")\\downgrade.log"
check "the older version is refused over the newer" eval '[ "$CODE" -ne 0 ]'
# Quiet installs show no message, but the verbose log of Windows carries it (Wine's does not): the
# message names both versions, the newer read from the installer's own record.
check "the refused downgrade read the installed version from the installer's record" \
    grep -q "^Property(S): ORV_INSTALLED_VERSION = $version\$" "$work/downgrade.log"
newer="orvpicker [ORV_INSTALLED_VERSION] is installed, newer than this installer's [ProductVersion]. To install \
[ProductVersion], first uninstall orvpicker from the installed apps, then run this installer again."
check "the refusal's message names both versions and the next step" \
    eval '[[ "$(launch_conditions "$work/orvpicker-$older.msi")" == *"$newer"* ]]'
check_installed "after the refused downgrade" "$version" 'C:\fm2\orv.exe'
msiexec /x "$msi" /qn
check_removed "after uninstalling the upgrade" 'C:\fm2\orv.exe'

# On Windows on Arm the installer refuses, and writes nothing: the machine's value as that system has it.
wine reg delete "$settings" /f /reg:64 </dev/null >/dev/null 2>&1
environment='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
wine reg add "$environment" /v PROCESSOR_ARCHITECTURE /d ARM64 /f /reg:64 </dev/null >/dev/null 2>&1
check "the prefix now says ARM64" eval '[ "$(value "$environment" PROCESSOR_ARCHITECTURE)" = "REG_SZ ARM64" ]'
msiexec /i "$msi" /qn /l*v "$(win "$work")\\arm64.log"
check "on Arm64 the installation fails" eval '[ "$CODE" -ne 0 ]'
check_removed "after the refusal on Arm64" ""
check "the installer read ARM64 in the 64-bit view" grep -q '^Property(S): ORV_MACHINE = ARM64$' "$work/arm64.log"
arm64="orvpicker cannot be installed on Windows on Arm: x64 and Arm64 programs share one 64-bit registry view \
there, so Arm64 programs would find the x64 library registered for their Open and Save dialogs, which they cannot load."
check "the refusal's message says why" eval '[[ "$(launch_conditions "$work/orvpicker-$version.msi")" == *"$arm64"* ]]'

rm -rf "$work"
finish
