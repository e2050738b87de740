# The script tests' one check: `check WHAT COMMAND...` prints "ok: WHAT" or "FAILED: WHAT" and counts
# the failures in `failures`, which the caller starts at 0 and reports.
check() { # what, command...
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAILED: $what"
        failures=$((failures + 1))
    fi
}
