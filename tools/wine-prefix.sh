#!/usr/bin/env bash
# Prepares the private Wine prefix of a build tree and keeps its wineserver alive for the run:
#   wine-prefix.sh PREFIX DLL [WARMUP_EXE]
# Creates the prefix on first use (null graphics driver, no downloads), and registers DLL for the
# system's Open and Save dialog classes under HKLM, the only class registrations Wine 8 honours.
# Registry writes name their view: with the 32-bit Wine installed, `wine reg` is the 32-bit reg.exe,
# whose HKLM\Software\Classes is the 32-bit view.
set -euo pipefail
prefix=$(realpath -m "$1")
dll=$2
warmup=${3:-}

export WINEPREFIX=$prefix
. "$(dirname "$0")/wine-env.sh"
mkdir -p "$prefix"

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

windll="Z:$(realpath "$dll" | sed 's|/|\\|g')"
for clsid in '{DC1C5A9C-E88A-4DDE-A5A1-60F82A20AEF7}' '{C0B4E2F3-BA21-4773-8DBA-335EC946EB8B}'; do
    key="HKLM\\Software\\Classes\\CLSID\\$clsid\\InprocServer32"
    wine reg add "$key" /ve /d "$windll" /f /reg:64 </dev/null >/dev/null 2>&1
    wine reg add "$key" /v ThreadingModel /d Apartment /f /reg:64 </dev/null >/dev/null 2>&1
done

# Starts the processes Wine keeps for the session (the desktop among them) without our streams.
if [ -n "$warmup" ]; then
    wine "$warmup" </dev/null >/dev/null 2>&1 || true
fi
# Marks this test run (ctest, our parent) as a user of the server, so that a concurrent run's clean-up
# leaves it alive.
mkdir -p "$prefix/.runs"
touch "$prefix/.runs/$PPID"
echo "prefix ready: $prefix"
