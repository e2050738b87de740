# Sourced by the shell tests that read the library's log. Every line starts with
# "YYYY-MM-DD HH:MM:SS.mmm [pid] program: " and a process's first line names the version:
#   log_lines FILE   the lines without CR and prefix, the version lines left out; a line without the
#                    prefix comes out as "no prefix: LINE", so that no match passes over it
log_lines() {
    local prefix='^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} \[[0-9]+\] [^:]+: '
    tr -d '\r' <"$1" | sed -E "s/$prefix//; t; s/^/no prefix: /" | grep -vE '^orvpicker [^ ]+ \((32|64)-bit\) in .'
}
