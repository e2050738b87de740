#!/usr/bin/env bash
# Prepares the private Wine prefix of a build tree and keeps its wineserver alive for the run:
#   wine-prefix.sh PREFIX DLL [WARMUP_EXE [DLL32]]
#   wine-prefix.sh --restore PREFIX
# Creates the prefix on first use (null graphics driver, no downloads) and marks it as the project's
# (.orv-prefix); refuses, with exit code 3, a prefix it did not make. Registers DLL (x86-64) in
# the 64-bit view and DLL32 (i686), when given, in the 32-bit view for the system's Open and Save
# dialog classes under HKLM, the only class registrations Wine 8 honours.
# Registry writes name their view: with the 32-bit Wine installed, `wine reg` is the 32-bit reg.exe,
# whose HKLM\Software\Classes is the 32-bit view.
# --restore puts Wine's own registration of both classes back in both views, in any prefix: it undoes
# this script's registration and the README's `wine reg add` lines alike. Deleting the keys instead
# would leave the prefix with no dialog at all.
set -euo pipefail
clsids=('{DC1C5A9C-E88A-4DDE-A5A1-60F82A20AEF7}' '{C0B4E2F3-BA21-4773-8DBA-335EC946EB8B}')

if [ "${1:-}" = --restore ]; then
    if [ $# -ne 2 ]; then
        echo "usage: wine-prefix.sh --restore PREFIX" >&2
        exit 2
    fi
    export WINEPREFIX
    WINEPREFIX=$(realpath -m "$2")
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "wine-prefix: $WINEPREFIX is not a Wine prefix (it has no system.reg)" >&2
        exit 2
    fi
    . "$(dirname "$0")/wine-env.sh"
    views=(64)
    [ -d "$WINEPREFIX/drive_c/windows/syswow64" ] && views+=(32)
    # What a new prefix holds (the 32-bit view's system32 is syswow64 to its programs).
    for view in "${views[@]}"; do
        for clsid in "${clsids[@]}"; do
            key="HKLM\\Software\\Classes\\CLSID\\$clsid\\InprocServer32"
            if ! wine reg add "$key" /ve /d 'C:\windows\system32\comdlg32.dll' /f "/reg:$view" </dev/null >/dev/null 2>&1 ||
               ! wine reg add "$key" /v ThreadingModel /d Apartment /f "/reg:$view" </dev/null >/dev/null 2>&1; then
                echo "wine-prefix: could not write $key in the $view-bit view of $WINEPREFIX" >&2
                exit 1
            fi
        done
    done
    echo "restored Wine's own Open and Save dialogs (C:\windows\system32\comdlg32.dll, views: ${views[*]}) in $WINEPREFIX"
    exit 0
fi

prefix=$(realpath -m "$1")
dll=$2
warmup=${3:-}
dll32=${4:-}

export WINEPREFIX=$prefix
. "$(dirname "$0")/wine-env.sh"

# Only a prefix that these scripts made is changed: a new or empty folder becomes one and is marked
# so; a prefix without the mark is someone's own and is left as it is. A build tree's prefix that
# predates the mark (it has only .orv-ready) is the project's and takes it.
builds=$(realpath -m "$(dirname "$0")/../build")
if [ ! -f "$prefix/.orv-prefix" ] && [ -d "$prefix" ] && [ -n "$(ls -A "$prefix")" ]; then
    if [ -f "$prefix/.orv-ready" ] && [[ $prefix == "$builds"/* ]]; then
        :
    elif [ -f "$prefix/.orv-ready" ]; then
        cat >&2 <<EOF
wine-prefix: $prefix was prepared by an older version of these scripts, which did so to any
prefix it was given: it may be your own. It is left as it is. That version set the graphics driver
to null (HKCU\Software\Wine\Drivers, Graphics), registered orvpicker.dll machine-wide for the
system's Open and Save dialogs (HKLM\Software\Classes\CLSID\{DC1C5A9C-E88A-4DDE-A5A1-60F82A20AEF7}
and {C0B4E2F3-BA21-4773-8DBA-335EC946EB8B}), removed the crash debugger (AeDebug, Debugger), turned
off Wine's crash dialog and left .orv-ready and .runs in it. Undo those to have your prefix back
(wine-prefix.sh --restore PREFIX gives the dialog classes Wine's own registration again),
or, if the prefix is one you made for orvpicker, mark it as such: touch "$prefix/.orv-prefix".
EOF
        exit 3
    else
        echo "wine-prefix: $prefix is a prefix that orvpicker's scripts did not make (no .orv-prefix in it);" \
            "it is left as it is. Leave WINEPREFIX unset, or name a new folder." >&2
        exit 3
    fi
fi
mkdir -p "$prefix"

# A prefix made before the 32-bit Wine was installed has no 32-bit side, and every `wine` command
# then fails: it is private to the build tree, so it is made anew.
if [ -f "$prefix/.orv-ready" ] && [ -x /usr/lib/wine/wine ] &&
   [ ! -f "$prefix/drive_c/windows/syswow64/kernel32.dll" ]; then
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
    rm -rf "$prefix"
    mkdir -p "$prefix"
fi
[ -f "$prefix/.orv-prefix" ] || echo "made by orvpicker's scripts; they change no prefix without this file" \
    >"$prefix/.orv-prefix"

if [ ! -f "$prefix/.orv-ready" ]; then
    wineboot -i </dev/null >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
    # A crashing program ends at once instead of waiting for a debugger.
    for view in 64 32; do
        wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f \
            /reg:$view </dev/null >/dev/null 2>&1 || true
    done
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
    # Processes started before the driver was set (the desktop among them) still use the old one.
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
    touch "$prefix/.orv-ready"
fi

# Its own session and no inherited streams: a server holding a test runner's output pipe would keep
# the runner waiting forever. It ends by itself a minute after its last client.
setsid wineserver -p60 </dev/null >/dev/null 2>&1 || true

register() { # library, view
    local windll
    windll="Z:$(realpath "$1" | sed 's|/|\\|g')"
    for clsid in "${clsids[@]}"; do
        key="HKLM\\Software\\Classes\\CLSID\\$clsid\\InprocServer32"
        wine reg add "$key" /ve /d "$windll" /f "/reg:$2" </dev/null >/dev/null 2>&1
        wine reg add "$key" /v ThreadingModel /d Apartment /f "/reg:$2" </dev/null >/dev/null 2>&1
    done
}
register "$dll" 64
if [ -n "$dll32" ]; then
    register "$dll32" 32
fi

# Starts the processes Wine keeps for the session (the desktop among them) without our streams.
if [ -n "$warmup" ]; then
    wine "$warmup" </dev/null >/dev/null 2>&1 || true
fi
# Marks this test run (ctest, our parent) as a user of the server, so that a concurrent run's clean-up
# leaves it alive.
mkdir -p "$prefix/.runs"
touch "$prefix/.runs/$PPID"
echo "prefix ready: $prefix"
