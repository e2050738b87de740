#!/usr/bin/env bash
# Installs what the build and the tests need, from Debian's packages. Harmless to run again: it
# installs only what is missing.
set -euo pipefail

# The i686 compilers build the library for 32-bit hosts, and wine32 (from the i386 architecture)
# runs those hosts. tmux is the terminal in which a test works the interactive picker; wixl builds the
# installer and msitools reads it back (its tables, its files); clang-format-14 is the one version
# the format check accepts.
packages=(cmake ninja-build g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
          g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix wine wine64 wine32:i386
          googletest clang libclang-rt-14-dev libbenchmark-dev tmux wixl msitools clang-format-14)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386 </dev/null
fi
$sudo apt-get update -qq </dev/null
$sudo apt-get install -y -qq "${missing[@]}" </dev/null
