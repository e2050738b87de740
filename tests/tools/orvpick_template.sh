#!/usr/bin/env bash
# Prepares the prefix that the settings command's tests copy: the library registered machine-wide
# (the only registrations Wine honours), its server stopped so that the copies are consistent.
#   orvpick_template.sh TEMPLATE DLL WARMUP_EXE TOOLS_DIR
set -euo pipefail
"$4/wine-prefix.sh" "$1" "$2" "$3"
"$4/wine-stop.sh" "$1"
