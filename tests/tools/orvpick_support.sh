# Sourced by the tests of the settings command with their arguments: TEMPLATE BIN_DIR TOOLS_DIR.
# A private copy of the prepared prefix TEMPLATE becomes WINEPREFIX (fresh_prefix); it is removed with
# its wineserver at exit. The large system folders are only ever read: they are hard links, which
# keeps the copy quick. Then:
#   orvpick ARGS...         runs the command with the limited token; sets OUT, ERR and CODE
#   check WHAT COMMAND...   counts a failure unless COMMAND succeeds
#   has TEXT                whether OUT holds the line TEXT;  value KEY NAME: the type and data of a value
bin=$(realpath "$2")
tools=$(realpath "$3")
. "$tools/wine-env.sh"
failures=0

win() { echo "Z:$(echo "$1" | sed 's|/|\\|g')"; }

copy_level() { # from, to, names to link
    local from=$1 to=$2 entry name
    shift 2
    mkdir -p "$to"
    for entry in "$from"/* "$from"/.[!.]*; do
        [ -e "$entry" ] || [ -L "$entry" ] || continue
        name=$(basename "$entry")
        if [ "$entry" = "$FRESH_TEMPLATE/drive_c" ]; then
            copy_level "$entry" "$to/drive_c" windows
        elif [ "$entry" = "$FRESH_TEMPLATE/drive_c/windows" ]; then
            copy_level "$entry" "$to/windows" system32 syswow64 winsxs
        elif [[ " $* " == *" $name "* ]]; then
            cp -al "$entry" "$to/"
        else
            cp -a "$entry" "$to/"
        fi
    done
}

fresh_prefix() {
    FRESH_TEMPLATE=$(realpath "$1")
    FRESH_PREFIX=$(mktemp -d "$FRESH_TEMPLATE.fresh.XXXXXX")
    copy_level "$FRESH_TEMPLATE" "$FRESH_PREFIX"
    rm -rf "$FRESH_PREFIX/.runs"
    export WINEPREFIX=$FRESH_PREFIX
    trap fresh_prefix_end EXIT
    setsid wineserver -p60 </dev/null >/dev/null 2>&1 || true
}

fresh_prefix_end() {
    wineserver -k </dev/null >/dev/null 2>&1
    wineserver -w </dev/null >/dev/null 2>&1
    rm -rf "$FRESH_PREFIX"
}

orvpick() {
    local err attempt
    err=$(mktemp)
    # Wine's launcher now and then fails to start a program under load and says so on stdout, which
    # wine-run.sh cannot see there: such a start, in which no code of ours ran, is tried again.
    for attempt in 1 2 3; do
        OUT=$("$tools/wine-run.sh" "$bin/orvpick.exe" "$@" </dev/null 2>"$err" | tr -d '\r')
        CODE=${PIPESTATUS[0]}
        [ "$CODE" -ne 0 ] && [[ $OUT == "Application could not be started"* ]] || break
    done
    ERR=$(tr -d '\r' <"$err")
    rm -f "$err"
}

check() { # what, command...
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAILED: $what"
        echo "  exit code $CODE; output:"
        sed 's/^/  | /' <<<"$OUT"
        [ -z "$ERR" ] || sed 's/^/  ! /' <<<"$ERR"
        failures=$((failures + 1))
    fi
}

has() { grep -qxF -- "$1" <<<"$OUT"; }
code_is() { [ "$CODE" -eq "$1" ]; }

value() { # key, value name (empty: the default value): "TYPE DATA", or nothing when absent
    local query=(/v "$2") name=$2
    if [ -z "$2" ]; then
        query=(/ve)
        name='(Default)'
    fi
    wine reg query "$1" "${query[@]}" /reg:64 </dev/null 2>/dev/null | tr -d '\r' |
        awk -v name="$name" 'tolower($1) == tolower(name) { $1 = ""; sub(/^ +/, ""); print; exit }'
}
key_exists() { wine reg query "$1" /reg:64 </dev/null >/dev/null 2>&1; }

finish() {
    echo "$failures failed"
    [ "$failures" -eq 0 ]
}

fresh_prefix "$1"
