#!/usr/bin/env bash
# Checks a file manager against the picker protocol, starting it exactly as the library does:
#   tools/conformance.sh [--save] [--hold <ms>] [--refuse-ok] [--overwrite accept|refuse|ask] [--live]
#                        [--controls] [--close-window] [host options] <path-to-exe> [extra]
#   tools/conformance.sh --resident [the options above] <path-to-exe> [extra]   (a resident file
#                        manager: extra is its whole command line after the program)
#   tools/conformance.sh --all [options] <path-to-exe> [extra]   (the standard host cases one after
#                        another, one line each; with --resident, each in a resident's session)
# Host options: --options <flags> (the host's whole FOS_ word, hex or decimal), --folders
# (FOS_PICKFOLDERS added), --multi (FOS_ALLOWMULTISELECT added), --root <folder> (a navigation root),
# --places <folder> (an added place; again for more), --owner (a real owner window, whose foreground
# at "close" is judged), --protocol <n> (the request's protocol line only); folders not absolute are
# taken inside the check's start folder. --host32 runs the i686 build of the check (the windows32
# preset's, or ORV_BIN32's) against the same 64-bit file manager.
# The path may be a Linux path or a Windows one; extra is appended to its command line unchanged
# (one argument; several are joined by blanks). Runs in the build's private Wine prefix unless
# WINEPREFIX names a new folder or a prefix these scripts made (docs/protocol.md, section 8).
# Exit code: 0 all checks passed, 1 a check failed, 2 bad use or a prefix it may not use.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${ORV_BIN:-$root/build/windows/bin}
export WINEPREFIX=${WINEPREFIX:-$root/build/windows/wineprefix}

flags=()
all=0
host32=0
while [ $# -gt 0 ] && [[ $1 == --* ]]; do
    case $1 in
    --all) all=1 && shift && continue ;;
    --host32) host32=1 && shift && continue ;;
    esac
    # The options with a value take the next word with them.
    case $1 in
    --hold | --overwrite | --options | --root | --places | --protocol)
        if [ $# -ge 2 ]; then
            flags+=("$1" "$2")
            shift 2
            continue
        fi
        ;;
    esac
    flags+=("$1")
    shift
done
if [ $# -lt 1 ]; then
    echo "usage: $0 [--save] [--hold <ms>] [--refuse-ok] [--overwrite accept|refuse|ask] [--live] [--controls]" \
        "[--close-window] [--options <flags>] [--folders] [--multi] [--root <folder>] [--places <folder>]..." \
        "[--owner] [--protocol <n>] [--host32] <path-to-exe> [extra]" >&2
    echo "       $0 --resident [the options above] <path-to-exe> [extra]" >&2
    echo "       $0 --all [options] <path-to-exe> [extra]" >&2
    exit 2
fi

if [ "$all" -eq 1 ]; then
    # Each case with the same words, the given options first (so that --resident leads); a case left
    # unexercised because the file manager cancelled or did not answer is INFO: without a scripted
    # choice, nobody answered it. A warning is shown but fails no run.
    cases=(
        "open|"
        "save|--save"
        "refuse-ok|--refuse-ok"
        "overwrite refuse|--save --overwrite refuse"
        "overwrite ask|--save --overwrite ask"
        "live|--live"
        "controls|--controls"
        "close window|--close-window"
        "folders|--folders"
        "multi|--multi"
        "create prompt|--options 0x3808"
        "read-only refused|--options 0x9808"
        "root and places|--root . --places docs"
        "owner|--owner"
        "next protocol|--protocol 3"
    )
    [ "$host32" -eq 1 ] && flags+=(--host32)
    worst=0
    for entry in "${cases[@]}"; do
        name=${entry%%|*}
        read -r -a words <<<"${entry#*|}"
        set +e
        out=$("$0" "${flags[@]+"${flags[@]}"}" "${words[@]}" "$@" 2>&1)
        code=$?
        set -e
        failed=$(grep -m1 '^FAIL' <<<"$out" || true)
        warned=$(grep -m1 '^WARN' <<<"$out" || true)
        summary=$(grep -m1 '^conformance: ' <<<"$out" || true)
        if [ "$code" -eq 2 ]; then
            echo "FAIL $name: bad use: $(head -n1 <<<"$out")"
            worst=1
        elif [ -n "$failed" ]; then
            echo "FAIL $name: ${failed#FAIL }"
            worst=1
        elif [ -n "$warned" ] && [ "$code" -eq 0 ]; then
            echo "WARN $name: ${warned#WARN } (${summary#conformance: })"
        elif grep -q '^PASS window close: ' <<<"$out"; then
            # Its "cancel" is the answer the case asks for.
            echo "PASS $name: ${summary#conformance: }"
        elif grep -q '^PASS answer: cancel$' <<<"$out"; then
            echo "INFO $name: not exercised: the file manager cancelled (${summary#conformance: })"
        elif grep -q '^INFO answer: none within' <<<"$out"; then
            echo "INFO $name: not exercised: the file manager did not answer in time (${summary#conformance: })"
        elif [ -n "$summary" ] && [ "$code" -eq 0 ]; then
            echo "PASS $name: ${summary#conformance: }"
        else
            echo "FAIL $name: no verdict (exit code $code): $(head -n1 <<<"$out")"
            worst=1
        fi
    done
    exit "$worst"
fi

exe=$1
shift
extra="$*"
check=$bin
if [ "$host32" -eq 1 ]; then
    check=${ORV_BIN32:-$root/build/windows32/bin}
fi
if [ ! -f "$check/orv_conformance.exe" ]; then
    echo "conformance: $check/orv_conformance.exe is missing; build first (cmake --build --preset" \
        "$([ "$host32" -eq 1 ] && echo windows32 || echo windows))" >&2
    exit 2
fi
if [[ $exe != [A-Za-z]:* ]]; then
    if [ ! -f "$exe" ]; then
        echo "conformance: no file $exe" >&2
        exit 2
    fi
    exe="Z:$(realpath "$exe" | sed 's|/|\\|g')"
fi
# wine-prefix.sh makes a new prefix or takes one of the project's, and refuses any other with its
# reason: a prefix of the user's is never changed.
if [ ! -f "$WINEPREFIX/.orv-prefix" ] || [ ! -f "$WINEPREFIX/.orv-ready" ]; then
    "$root/tools/wine-prefix.sh" "$WINEPREFIX" "$bin/orvpicker.dll" "$bin/prefix_warmup.exe" >/dev/null || exit 2
fi
. "$root/tools/wine-env.sh"
args=("${flags[@]+"${flags[@]}"}" "$exe")
[ -n "$extra" ] && args+=("$extra")
# No terminal for the program under test: one that would wait for a person answers by itself or not
# at all, and the hold decides.
exec "$root/tools/wine-run.sh" "$check/orv_conformance.exe" "${args[@]}" </dev/null
