#!/usr/bin/env bash
# Installs what building and testing PELTRIX needs on a Debian machine:
# cmake, the compilers, GoogleTest, clang with its sanitizer and fuzzer
# runtimes, the ARM assembler the tests assemble the output with, the
# mingw-w64 cross compiler and wine for the Windows build's check (wine64
# alone: the "wine" package only adds launcher scripts), groff for the
# check of the man pages, and for the renderer's tests midicsv (an
# independent MIDI reader), rsvg-convert (librsvg2-bin) and xmllint
# (libxml2-utils) to check its pictures; emscripten, chromium, nodejs and
# npm for the page in the browser.
# Installs only what is missing; needs root or sudo for that.
set -euo pipefail

packages=(cmake g++ make libgtest-dev clang libclang-rt-14-dev binutils-arm-none-eabi
  g++-mingw-w64-x86-64-posix wine64 groff-base midicsv librsvg2-bin libxml2-utils)
# The page in the browser (web/build.sh, tests/web/): emscripten builds it,
# Chromium runs it headless, Node.js and npm run the tests.
packages+=(emscripten chromium nodejs npm)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
((${#missing[@]} == 0)) && exit 0

echo "installing: ${missing[*]}"
sudo=()
((EUID == 0)) || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp)
if ! { "${sudo[@]}" apt-get update && "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  tail -n 40 "$log"
  exit 1
fi
rm -f "$log"
