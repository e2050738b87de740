#!/usr/bin/env bash
# The main job: sets up what is missing, builds what it runs, installs a demo copy of the library with
# the reference picker as orv.exe beside it in a private Wine prefix (registered for the system's
# dialog classes), and runs the example host: it obtains both dialogs through COM and picks a file.
#   run.sh                  the reference picker serves the pick: interactive when a terminal is
#                           attached, otherwise it chooses C:\windows\win.ini by itself
#   run.sh --system-dialog  "Disabled" is set: the system's own dialog serves, and the host closes it
#   run.sh --host32         the same with the 32-bit example host, served by orvpicker32.dll and the
#                           same 64-bit orv.exe (builds them in the windows32 preset too)
# Exit codes, the example host's in every mode: 0 picked, 1 cancelled, 2 an error (a step of the
# set-up or build included).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
trap 'echo "main job: error (the step above failed)" >&2; exit 2' ERR

usage() {
    cat <<'EOF'
usage: run.sh [--system-dialog] [--host32]
Builds what the main job runs, installs a demo copy of orvpicker with the reference picker as orv.exe
in a private Wine prefix (build/windows/demoprefix) and has the example host pick a file.
  (no option)       the reference picker serves: interactive on a terminal, otherwise it chooses
                    C:\windows\win.ini by itself
  --system-dialog   "Disabled" is set: the system's own dialog serves, and the host closes it
  --host32          the 32-bit example host, served by orvpicker32.dll (builds the windows32 preset's part)
Exit codes: 0 picked, 1 cancelled, 2 an error (a step of the set-up or build included).
EOF
}
system_dialog=false
host32=false
for arg in "$@"; do
    case $arg in
        --system-dialog) system_dialog=true ;;
        --host32) host32=true ;;
        -h | --help) usage; exit 0 ;;
        *) echo "run.sh: unknown option $arg" >&2; usage >&2; exit 2 ;;
    esac
done

# What the main job builds: the programs it runs, one target a line (a new one is one more line); no
# test program is among them.
targets=(
    orvpicker     # the library
    orv_reference # the reference picker, installed as orv.exe
    example_host
    orv_limited   # the limited-token launcher
    prefix_warmup
    orvpick       # the settings and status command, shipped beside the library
)
# With --host32: the i686 build's own part.
targets32=(
    orvpicker     # orvpicker32.dll
    example_host
)

./tools/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target "${targets[@]}"
if $host32; then
    cmake --preset windows32 >/dev/null
    cmake --build --preset windows32 --target "${targets32[@]}"
fi
bin=build/windows/bin

# The demo's own folder and prefix: the tests' prefix keeps a library with no orv.exe beside it.
demo=build/windows/demo
prefix=$root/build/windows/demoprefix
mkdir -p "$demo"
cp "$bin/orvpicker.dll" "$demo/orvpicker.dll"
cp "$bin/orv_reference.exe" "$demo/orv.exe"
cp "$bin/example_host.exe" "$demo/example_host.exe"
cp "$bin/orvpick.exe" "$demo/orvpick.exe"
host=example_host.exe
library32=()
if $host32; then
    cp build/windows32/bin/orvpicker32.dll "$demo/orvpicker32.dll"
    cp build/windows32/bin/example_host.exe "$demo/example_host32.exe"
    host=example_host32.exe
    library32=("$demo/orvpicker32.dll")
fi
# The host runs with the limited token, as a user's programs do (an elevated host ignores ORVPICK_EXTRA).
export ORV_LIMITED=$root/$bin/orv_limited.exe
./tools/wine-prefix.sh "$prefix" "$demo/orvpicker.dll" "$bin/prefix_warmup.exe" "${library32[@]}" >/dev/null
trap './tools/wine-stop.sh "$prefix"' EXIT

mode=--pick
extra=""
if $system_dialog; then
    mode=--system-dialog
    WINEPREFIX=$prefix ./tools/wine-run.sh reg add 'HKCU\Software\orv\FilePicker' /v Disabled /t REG_DWORD /d 1 /f \
        >/dev/null 2>&1
    trap 'WINEPREFIX=$prefix ./tools/wine-run.sh reg delete "HKCU\\Software\\orv\\FilePicker" /v Disabled /f \
        >/dev/null 2>&1; ./tools/wine-stop.sh "$prefix"' EXIT
elif [ ! -t 0 ] || [ ! -t 1 ]; then
    extra='--choose C:\windows\win.ini'
fi
echo "example host: $demo/$host $mode (file manager: $demo/orv.exe${extra:+ $extra})"
# Wine's diagnostics stay off the terminal (tools/wine-run.sh) unless WINEDEBUG is set.
code=0
WINEPREFIX=$prefix ORVPICK_EXTRA="$extra" ./tools/wine-run.sh "$demo/$host" "$mode" || code=$?
case $code in
    0) echo "main job: picked (exit code 0)" ;;
    1) echo "main job: cancelled (exit code 1)" ;;
    *) echo "main job: error (the example host ended with $code)"; code=2 ;;
esac
exit $code
