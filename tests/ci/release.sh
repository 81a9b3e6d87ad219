#!/usr/bin/env bash
# The Release build and its test suite (build/).
# shellcheck source=tests/ci/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

mkdir -p build
if quiet build/configure.log cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DPELTRIX_TESTS=ON &&
  quiet build/build.log cmake --build build -j "$jobs"; then
  run_ctest build "Release"
else
  fail "Release: configure or build"
fi
finish
