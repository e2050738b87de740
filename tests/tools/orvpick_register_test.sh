#!/usr/bin/env bash
# register and unregister, checked by the keys they write in both views of the per-user classes (where
# Windows keeps them, read without redirection), and status's account of them. In a fresh prefix:
#   orvpick_register_test.sh TEMPLATE BIN_DIR TOOLS_DIR
set -uo pipefail
. "$(dirname "$0")/orvpick_support.sh" "$@"
declare -A views=([64]='HKCU\Software\Classes\CLSID' [32]='HKCU\Software\Classes\WOW6432Node\CLSID')
classes=('{DC1C5A9C-E88A-4DDE-A5A1-60F82A20AEF7}' '{C0B4E2F3-BA21-4773-8DBA-335EC946EB8B}')
registered() { # view, library: both classes name it, apartment-threaded
    local clsid key
    for clsid in "${classes[@]}"; do
        key="${views[$1]}\\$clsid\\InprocServer32"
        [ "$(value "$key" '')" = "REG_SZ $2" ] && [ "$(value "$key" ThreadingModel)" = "REG_SZ Apartment" ] ||
            return 1
    done
}
unregistered() { # view
    local clsid
    for clsid in "${classes[@]}"; do
        ! key_exists "${views[$1]}\\$clsid" || return 1
    done
}

# As installed: both libraries side by side. The i686 build's library when that build is there (ORV_BIN32),
# else an i386 COM server of Wine's stands in for it.
install="$WINEPREFIX/drive_c/orvpicker"
mkdir -p "$install"
cp "$bin/orvpicker.dll" "$install/orvpicker.dll"
if [ -f "${ORV_BIN32:-}/orvpicker32.dll" ]; then
    cp "$ORV_BIN32/orvpicker32.dll" "$install/orvpicker32.dll"
else
    echo "note: no orvpicker32.dll in ${ORV_BIN32:-ORV_BIN32}; Wine's 32-bit shell32.dll stands in"
    cp "$WINEPREFIX/drive_c/windows/syswow64/shell32.dll" "$install/orvpicker32.dll"
fi
printf 'not a library\r\n' >"$install/text.dll"
head -c $(($(stat -c %s "$bin/orvpicker.dll") / 2)) "$bin/orvpicker.dll" >"$install/cut.dll"
install_win='C:\orvpicker'
dll="$install_win\orvpicker.dll"
dll32="$install_win\orvpicker32.dll"
kernel32='C:\windows\system32\kernel32.dll'
no_exports='is not orvpicker (it does not export DllGetClassObject or DllCanUnloadNow)'
no_unload='is not orvpicker (it does not export DllCanUnloadNow)'

orvpick unregister
check "unregister with nothing registered" eval 'code_is 0 && has "nothing was registered for the current user"'
# Each: the arguments, the library refused and why. A 32-bit library is judged as 32-bit programs load
# it: their System32 is SysWOW64.
while IFS='|' read -r arguments refused why; do
    eval "orvpick register $arguments"
    eval "refused=$refused why=\"$why\""
    check "register $arguments: $why" eval 'code_is 1 &&
        grep -qxF "orvpick: register: \"$refused\" $why: nothing was registered" <<<"$ERR"'
done <<'EOF_CASES'
'C:\nowhere\orvpicker.dll'|'C:\nowhere\orvpicker.dll'|not found
"$kernel32"|"$kernel32"|$no_exports
'C:\windows\system32\comdlg32.dll'|'C:\windows\system32\comdlg32.dll'|$no_unload
'C:\windows\system32\notepad.exe'|'C:\windows\system32\notepad.exe'|is not a library
'C:\windows'|'C:\windows'|is not a library
"$install_win\text.dll"|"$install_win\text.dll"|is not a library
"$install_win\cut.dll"|"$install_win\cut.dll"|is not a library
"$dll32"|"$dll32"|is not a 64-bit library (it is 32-bit)
"$dll" "$dll"|"$dll"|is not a 32-bit library (it is 64-bit)
"$dll" 'C:\nowhere\orvpicker32.dll'|'C:\nowhere\orvpicker32.dll'|not found
"$dll" "$kernel32"|"$kernel32"|$no_exports
"$dll" "$install_win\cut.dll"|"$install_win\cut.dll"|is not a library
EOF_CASES
check "and none of those wrote anything" eval 'unregistered 64 && unregistered 32'

# On Windows on Arm64 (by the machine's type, here through the tests' seam) register refuses before it
# checks or writes anything; status says what such a registration does there.
arm64='x64 programs and native Arm64 programs share one 64-bit registry view, and an Arm64 program cannot load'
arm64+=' the x64 orvpicker.dll, so a registration of it for 64-bit programs would very likely make the Open and'
arm64+=' Save dialogs of native Arm64 programs fail'
seam='note: ORVPICK_NATIVE_MACHINE=arm64 is set: this command takes the machine for Arm64'
for machine in arm64 ARM64; do
    ORVPICK_NATIVE_MACHINE=$machine orvpick register "$dll"
    check "register on Arm64 ($machine) refuses, says why and that the seam is set" eval 'code_is 1 && has "$seam" &&
        grep -qxF "orvpick: register: this is Windows on Arm64: $arm64; there is no Arm64 build of orvpicker: nothing was registered" <<<"$ERR" &&
        unregistered 64 && unregistered 32'
done
ORVPICK_NATIVE_MACHINE=arm64 orvpick status
check "status on Arm64 says what the registration does there" eval 'code_is 0 &&
    has "This is Windows on Arm64: $arm64; \"orvpick register\" refuses it there"'
ORVPICK_NATIVE_MACHINE=x64 orvpick status
check "the seam takes no other machine" eval '! grep -q "Arm64" <<<"$OUT"'

no_manager="the system's dialog serves them"
orvpick register "$dll"
check "register finds the 32-bit library beside the 64-bit one" eval 'code_is 0 &&
    registered 64 "$dll" && registered 32 "$dll32"'
check "and says that Wine ignores it" has \
    "note: under Wine, COM honours only machine-wide class registrations; this one counts on Windows"
check "and warns that no file manager is beside it, for either view" eval '
    has "warning: 64-bit programs would find no file manager: $no_manager" &&
    has "warning: 32-bit programs would find no file manager: $no_manager" &&
    has "  ORVPICK_EXE: not set; Exe: not set; beside the library: $install_win\orv.exe: does not exist"'
orvpick status
check "status shows both, with the version" eval 'has "    per user:     $dll (64-bit, version $ORV_VERSION)" &&
    grep -qF "    per user:     $dll32 (32-bit" <<<"$OUT"'
cp "$bin/orv_reference.exe" "$install/orv.exe"
orvpick register "$dll"
check "with orv.exe beside it, register names it" eval 'code_is 0 &&
    has "  64-bit programs would start the file manager $install_win\orv.exe (beside the library)" &&
    has "  32-bit programs would start the file manager $install_win\orv.exe (beside the library)" &&
    ! grep -q "^warning:" <<<"$OUT"'
orvpick exe 'C:\windows\notepad.exe'
orvpick register "$dll"
check "and Exe when it is set, as the library would" \
    has "  64-bit programs would start the file manager C:\windows\notepad.exe (from Exe)"
orvpick exe default
rm "$install/orv.exe"

# After unregister, what the machine-wide registrations give, as status would say: the prepared prefix
# registers orvpicker machine-wide for 64-bit programs; then the system's dialog's own registration.
orvpick unregister
check "unregister removes both views" eval 'code_is 0 && unregistered 64 && unregistered 32'
check "and says that a machine-wide orvpicker still serves 64-bit programs" eval '
    has "  64-bit programs: orvpicker, through the machine-wide registration of $(win "$bin/orvpicker.dll")" &&
    has "  32-bit programs: the system'"'"'s dialog (COM uses C:\windows\system32\comdlg32.dll)"'
for clsid in "${classes[@]}"; do
    wine reg add "HKLM\\Software\\Classes\\CLSID\\$clsid\\InprocServer32" /ve /d 'C:\windows\system32\comdlg32.dll' /f \
        /reg:64 </dev/null >/dev/null 2>&1
done
orvpick register "$dll"
orvpick unregister
check "or that the system's dialog serves again" \
    has "  64-bit programs: the system's dialog (COM uses C:\windows\system32\comdlg32.dll)"

# status judges a registered library by the same check as register, whatever its name says.
mkdir -p "$install/cut" "$install/kernel"
cp "$install/cut.dll" "$install/cut/orvpicker.dll"
cp "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" "$install/kernel/orvpicker.dll"
for entry in "64 ${classes[0]} $install_win\cut\orvpicker.dll" "64 ${classes[1]} $install_win\kernel\orvpicker.dll" \
    "32 ${classes[0]} $dll"; do
    read -r view clsid library <<<"$entry"
    wine reg add "${views[$view]}\\$clsid\\InprocServer32" /ve /d "$library" /f /reg:64 </dev/null >/dev/null 2>&1
done
orvpick status
check "status: a cut library" has "    per user:     $install_win\cut\orvpicker.dll (not a library)"
check "status: a library without the exports" \
    has "    per user:     $install_win\kernel\orvpicker.dll (64-bit, not orvpicker)"
check "status: a library of the other bitness" has "    per user:     $dll (64-bit, wrong for these programs)"
orvpick unregister

# Over the installer's registration (a library in its folder), register warns that it replaces it and
# that the installer's uninstall removes this one too; re-registering the installer's library does not.
local_app=$(wine cmd /c 'echo %LOCALAPPDATA%' </dev/null 2>/dev/null | tr -d '\r')
installed="$local_app\Programs\orvpicker"
installed_unix=$(wine winepath -u "$installed" </dev/null 2>/dev/null)
mkdir -p "$installed_unix"
cp "$bin/orvpicker.dll" "$installed_unix/orvpicker.dll"
over="warning: this replaces the installer's registration of $installed\orvpicker.dll: uninstalling orvpicker"
over+=" through the installed apps removes the per-user registration, this one too, and programs then get what"
over+=" the machine-wide registrations give; \"$installed\orvpick.exe register\" restores the installer's"
orvpick register "$installed\orvpicker.dll"
check "registering the installer's own library warns of nothing" eval 'code_is 0 && ! grep -q "^warning: this replaces" <<<"$OUT"'
orvpick register "$dll"
check "registering another over it warns and names what will happen" eval 'code_is 0 && has "$over" &&
    registered 64 "$dll"'
orvpick unregister
rm -rf "$installed_unix"

# Without arguments: the libraries beside orvpick.exe; the build has no 32-bit one there.
orvpick register
check "register defaults to the library beside the command" eval 'code_is 0 &&
    registered 64 "$(win "$bin/orvpicker.dll")" && unregistered 32'
check "and says that 32-bit programs keep the system's dialog" \
    has "no \"$(win "$bin/orvpicker32.dll")\": 32-bit programs keep the system's dialog"
check "and warns that no orv.exe is beside it" has "warning: 64-bit programs would find no file manager: $no_manager"
orvpick unregister
check "unregister again" eval 'code_is 0 && unregistered 64'
finish
