#!/usr/bin/env bash
# The host options reach the request, and the reference picker passes every one of them and --all,
# started and as a resident:
#   conformance_host_options.sh CONFORMANCE_SH STANDIN_EXE REFERENCE_EXE
# Each request case is the conformance command's options and the stand-in's script lines that must
# meet the request ("|" standing for TAB); the stand-in fails the session where one does not.
set -uo pipefail
conformance=$1 standin=$2 reference=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

request() { # name, options, script lines up to "go"...
    local name=$1 options=$2
    shift 2
    local script="$dir/$name.txt"
    {
        echo connect
        for line in "$@"; do echo "${line//|/	}"; done
        echo 'expect go 3000'
        printf 'send ready\t$WINDOW\nsend cancel\n'
    } >"$script"
    local out
    # shellcheck disable=SC2086 # the options are words
    out=$("$conformance" --hold 1500 $options "$standin" "\"Z:$(sed 's|/|\\|g' <<<"$script")\"" 2>&1)
    if ! grep -q '^PASS answer: cancel$' <<<"$out" || grep -q '^FAIL' <<<"$out"; then
        echo "$out"
        echo "^^^ $name: the request did not carry what '$options' sets"
        failures=$((failures + 1))
    fi
}

request folders --folders 'expect host' 'next options|1828'
request multi --multi 'expect host' 'next options|1a08'
request flags '--options 0x9808' 'expect host' 'next options|9808'
request flags_and_preset '--options 12296 --folders' 'expect host' 'next options|3028'
request protocol_only '--protocol 3' 'next protocol|3' 'next mode|open'
request root_and_places '--root . --places docs --places a.txt' 'expect place 3000' 'expect navroot 3000'
request owner --owner 'expect client' 'expect host'
# The i686 build of the check, where the windows32 preset was built.
if [ -f "${ORV_BIN32:-$(dirname "$conformance")/../build/windows32/bin}/orv_conformance.exe" ]; then
    request host32 --host32 'expect owner' 'next host|32'
else
    echo "the windows32 preset's orv_conformance.exe is not built: --host32 not tried"
fi

# A bad value is bad use, with the usage naming the host options.
for bad in '--options' '--options 0x1zz' '--options -1' '--protocol' '--root'; do
    # shellcheck disable=SC2086 # the options are words
    out=$("$conformance" $bad "$reference" 2>&1)
    code=$?
    if [ "$code" -ne 2 ] || ! grep -q -- '--folders' <<<"$out"; then
        echo "$out"
        echo "^^^ '$bad': wanted exit code 2 and the usage, got $code"
        failures=$((failures + 1))
    fi
done

# The reference picker passes each option alone, with its own choice scripted.
for options in --folders --multi '--options 0x3808' '--root . --places docs' --owner '--protocol 3'; do
    # shellcheck disable=SC2086 # the options are words
    out=$("$conformance" $options "$reference" '--choose a.txt' 2>&1)
    if [ $? -ne 0 ] || grep -q '^FAIL' <<<"$out"; then
        echo "$out"
        echo "^^^ the reference picker failed with '$options'"
        failures=$((failures + 1))
    fi
done
# And as a resident, whose session is the started check's own: the options reach its request too.
for options in --folders --multi '--options 0x3808' '--root . --places docs' --owner '--protocol 3'; do
    # shellcheck disable=SC2086 # the options are words
    out=$("$conformance" --resident $options "$reference" '--resident --choose a.txt' 2>&1)
    if [ $? -ne 0 ] || grep -q '^FAIL' <<<"$out"; then
        echo "$out"
        echo "^^^ the reference picker as a resident failed with '$options'"
        failures=$((failures + 1))
    fi
done
out=$("$conformance" --resident --protocol 3 "$reference" '--resident --choose a.txt' 2>&1)
if ! grep -q '^INFO protocol: the request said version 3$' <<<"$out"; then
    echo "$out"
    echo "^^^ --resident --protocol 3: the resident's request did not say version 3"
    failures=$((failures + 1))
fi

# --all, started and resident: fifteen cases, the open and the close-window ones passed.
for mode in started resident; do
    if [ "$mode" = resident ]; then
        out=$("$conformance" --all --resident "$reference" '--resident --choose a.txt' 2>&1)
    else
        out=$("$conformance" --all "$reference" '--choose a.txt' 2>&1)
    fi
    code=$?
    echo "$out"
    if [ "$code" -ne 0 ] || grep -q '^FAIL\|^WARN' <<<"$out" || [ "$(grep -c '^PASS\|^INFO' <<<"$out")" -ne 15 ] ||
        ! grep -q '^PASS open: [0-9]* passed, 0 failed$' <<<"$out" ||
        ! grep -q '^PASS close window: [0-9]* passed, 0 failed$' <<<"$out"; then
        echo "^^^ --all ($mode): wanted exit code 0 and fifteen PASS or INFO lines, the open and close-window" \
            "cases passed, got exit code $code"
        failures=$((failures + 1))
    fi
done

echo "$failures failed"
[ "$failures" -eq 0 ]
