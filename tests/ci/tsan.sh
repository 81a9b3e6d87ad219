#!/usr/bin/env bash
# The concurrency test alone, built with clang's ThreadSanitizer
# (build-tsan/): converters in four threads at once. A data race, even one
# that changed no output this time, is a report and a failure.
# shellcheck source=tests/ci/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

mkdir -p build-tsan
if quiet build-tsan/configure.log env CC=clang CXX=clang++ cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread &&
  quiet build-tsan/build.log cmake --build build-tsan -j "$jobs" --target peltrix_threads_test; then
  if TSAN_OPTIONS=halt_on_error=1:exitcode=66 build-tsan/tests/peltrix_threads_test >build-tsan/test.log 2>&1 &&
    ! grep -q "ThreadSanitizer" build-tsan/test.log; then
    pass
    echo "ThreadSanitizer: no report"
  else
    tail -n 80 build-tsan/test.log
    fail "ThreadSanitizer: the concurrency test"
  fi
else
  fail "ThreadSanitizer: configure or build"
fi
finish
