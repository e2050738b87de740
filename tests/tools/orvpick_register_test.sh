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

# As installed: both libraries side by side. Any i686 image stands in for the 32-bit one.
install="$WINEPREFIX/drive_c/orvpicker"
mkdir -p "$install"
cp "$bin/orvpicker.dll" "$install/orvpicker.dll"
cp "$WINEPREFIX/drive_c/windows/syswow64/comdlg32.dll" "$install/orvpicker32.dll"
dll='C:\orvpicker\orvpicker.dll'
dll32='C:\orvpicker\orvpicker32.dll'

orvpick unregister
check "unregister with nothing registered" eval 'code_is 0 && has "nothing was registered for the current user"'
orvpick register 'C:\nowhere\orvpicker.dll'
check "a missing library is refused" code_is 1
orvpick register "$dll" 'C:\nowhere\orvpicker32.dll'
check "a named 32-bit library that is missing is refused" code_is 1
orvpick register "$dll32"
check "a 32-bit library for 64-bit programs is refused" code_is 1
orvpick register "$dll" "$dll"
check "a 64-bit library for 32-bit programs is refused" code_is 1
check "and none of those wrote anything" eval 'unregistered 64 && unregistered 32'

orvpick register "$dll"
check "register finds the 32-bit library beside the 64-bit one" eval 'code_is 0 &&
    registered 64 "$dll" && registered 32 "$dll32"'
check "and says that Wine ignores it" has \
    "note: under Wine, COM honours only machine-wide class registrations; this one counts on Windows"
orvpick status
check "status shows both" eval 'has "    per user:     $dll (64-bit)" && has "    per user:     $dll32 (32-bit)"'

orvpick unregister
check "unregister removes both views" eval 'code_is 0 && unregistered 64 && unregistered 32'

# Without arguments: the libraries beside orvpick.exe; the build has no 32-bit one there.
orvpick register
check "register defaults to the library beside the command" eval 'code_is 0 &&
    registered 64 "$(win "$bin/orvpicker.dll")" && unregistered 32'
check "and says that 32-bit programs keep the system's dialog" \
    has "no \"$(win "$bin/orvpicker32.dll")\": 32-bit programs keep the system's dialog"
orvpick unregister
check "unregister again" eval 'code_is 0 && unregistered 64'
finish
