# Sourced: the environment every Wine command of the project runs in. Expects WINEPREFIX.
export WINEDEBUG=${WINEDEBUG:--all}
# No prompts for the runtimes Wine would otherwise offer to download.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
