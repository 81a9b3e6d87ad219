#!/usr/bin/env bash
# Installs what PELTRIX needs on a Debian machine, only what is missing;
# needs root or sudo for that.
#   bash scripts/setup.sh build   what building the programs takes: cmake, a C++
#                               compiler and make;
#   bash scripts/setup.sh         that and everything the tests use.
set -euo pipefail

build_packages=(
  cmake
  g++
  make
)
# GoogleTest; clang with its sanitizer and fuzzer runtimes (and as the
# second compiler the installed library is built with); the ARM assembler
# the tests assemble the output with; the mingw-w64 cross compiler and wine
# for the Windows build's check (wine64 alone: the "wine" package only adds
# launcher scripts); groff (not only groff-base: the HTML pages of the
# Windows zip) for the man pages; cmark-gfm for the zip's user pages; for the renderer's tests midicsv (an
# independent MIDI reader), rsvg-convert (librsvg2-bin) and xmllint
# (libxml2-utils); for the packages pkg-config, dpkg-dev (dpkg-shlibdeps),
# lintian, file and unzip; for the page in the browser emscripten (builds
# it), chromium and firefox-esr (run it headless) and Node.js with npm (run its tests), the
# last two only where their commands are missing.
test_packages=(
  libgtest-dev
  clang
  libclang-rt-14-dev
  binutils-arm-none-eabi
  g++-mingw-w64-x86-64-posix
  wine64
  groff
  cmark-gfm
  midicsv
  librsvg2-bin
  libxml2-utils
  pkg-config
  dpkg-dev
  lintian
  file
  unzip
  emscripten
  chromium
  firefox-esr
)

case ${1:-} in
  build) packages=("${build_packages[@]}") ;;
  "") packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: bash scripts/setup.sh [build]" >&2
    exit 1
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# Node.js and npm count as there when their commands are: a machine may have
# them from another source than Debian's packages, whose npm then conflicts.
if [[ -z ${1:-} ]]; then
  command -v node >/dev/null || missing+=(nodejs)
  command -v npm >/dev/null || missing+=(npm)
fi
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
