#!/usr/bin/env bash
# The suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/). A report ends the process it happens in, so a test that runs
# the converter sees a wrong status and the report on stderr.
# shellcheck source=tests/ci/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p build-asan
if quiet build-asan/configure.log cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELTRIX_SANITIZE=ON &&
  quiet build-asan/build.log cmake --build build-asan -j "$jobs"; then
  run_ctest build-asan "Sanitizers"
else
  fail "Sanitizers: configure or build"
fi
finish
