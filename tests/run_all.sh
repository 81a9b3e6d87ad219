#!/usr/bin/env bash
# The project's whole test run, from the root of a clone:
#   1. the Release build and its test suite (build/);
#   2. the Debian package, packed from the Release build, checked with
#      lintian and run on the example against the Release build (build/,
#      tests/deb.sh);
#   3. the Windows build, cross-compiled with mingw-w64 and run under wine
#      side by side with the Release build, and its zip (build-win/,
#      tests/windows.sh);
#   4. the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer
#      (build-asan/), and the concurrency test alone built with clang's
#      ThreadSanitizer (build-tsan/);
#   5. the two fuzzers, built with clang, from their generated seed corpora
#      (build-fuzz/): the whole conversion for three quarters of two minutes,
#      the renderer's reader and player for the rest;
#   6. the page in the browser, built with emscripten (build-web/) and run in
#      headless Chromium against the Release build (tests/web/run.sh).
# Every section runs even when an earlier one failed; the exit status is
# non-zero when any of them failed. Each section's time is printed at its end
# and again in the summary. PELTRIX_FUZZ_SECONDS changes the fuzzing time of
# both together.
set -uo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 2
root=$(pwd)
jobs=2
fuzz_seconds=${PELTRIX_FUZZ_SECONDS:-120}

passed=0
failed=0
failures=()

section_name=""
section_start=0
section_times=()
# Ends the running section (printing its time) and starts the next.
section() {
  if [[ -n $section_name ]]; then
    section_times+=("$(printf '%5d s  %s' $((SECONDS - section_start)) "$section_name")")
    printf '%s: %d s\n' "$section_name" $((SECONDS - section_start))
  fi
  section_name=$1
  section_start=$SECONDS
  if [[ -n $section_name ]]; then
    printf '\n==== %s ====\n' "$section_name"
  fi
}

fail() {
  failures+=("$1")
  failed=$((failed + 1))
  printf '\n**** FAILED: %s\n' "$1"
}

# shellcheck source=tests/quiet.sh
source "$root/tests/quiet.sh"

# Runs ctest in a build folder and adds its counts to the totals. Passing
# tests are not listed; failing ones come with their output.
run_ctest() {
  local dir=$1 name=$2 log rc line total bad=0
  log="$dir/ctest.log"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300) >"$log" 2>&1
  rc=$?
  grep -v -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed ' "$log"
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [[ -n $line ]]; then
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.*tests passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
    ((bad > 0)) && failures+=("$name: $bad test(s)")
  fi
  if [[ -z $line ]] || ((rc != 0 && bad == 0)); then
    fail "$name: ctest did not run to the end (status $rc)"
  fi
}

# 1. Release build.
section "Release build and tests (build/)"
mkdir -p build
if quiet build/configure.log cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DPELTRIX_TESTS=ON &&
  quiet build/build.log cmake --build build -j "$jobs"; then
  run_ctest build "Release"
else
  fail "Release: configure or build"
fi

# 2. The Debian package: one check, passed when lintian finds no error and
# the package holds what it must and converts as the build does.
section "Debian package (build/)"
if bash tests/deb.sh; then
  passed=$((passed + 1))
else
  fail "Debian package: the build, cpack, lintian or its contents"
fi

# 3. Windows build, checked against the Release build: one check, passed when
# every case gives the same files, console text and status on both, and the
# zip holds what it must and runs the same.
section "Windows build and zip under wine, against the Release build (build-win/)"
if bash tests/windows.sh; then
  passed=$((passed + 1))
else
  fail "Windows: the build, the zip, wine or a case differs"
fi

# 4. Sanitizer build. A report ends the process it happens in, so a test that
# runs the converter sees a wrong status and the report on stderr.
section "AddressSanitizer + UndefinedBehaviorSanitizer build and tests (build-asan/)"
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p build-asan
if quiet build-asan/configure.log cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELTRIX_SANITIZE=ON &&
  quiet build-asan/build.log cmake --build build-asan -j "$jobs"; then
  run_ctest build-asan "Sanitizers"
else
  fail "Sanitizers: configure or build"
fi

# The concurrency test alone, built with ThreadSanitizer: converters in four
# threads at once. A data race, even one that changed no output this time,
# is a report and a failure.
section "ThreadSanitizer build of the concurrency test (build-tsan/)"
mkdir -p build-tsan
if quiet build-tsan/configure.log env CC=clang CXX=clang++ cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread &&
  quiet build-tsan/build.log cmake --build build-tsan -j "$jobs" --target peltrix_threads_test; then
  if TSAN_OPTIONS=halt_on_error=1:exitcode=66 build-tsan/tests/peltrix_threads_test >build-tsan/test.log 2>&1 &&
    ! grep -q "ThreadSanitizer" build-tsan/test.log; then
    passed=$((passed + 1))
    echo "ThreadSanitizer: no report"
  else
    tail -n 80 build-tsan/test.log
    fail "ThreadSanitizer: the concurrency test"
  fi
else
  fail "ThreadSanitizer: configure or build"
fi

# 5. Fuzzing. The seeds are copied to a scratch folder, so what a fuzzer adds
# to its corpus never mixes with the generated seeds.
# fuzz NAME TARGET SEEDS SECONDS MAX_LEN
fuzz() {
  local name=$1 target=$2 seeds=$3 seconds=$4 max_len=$5 corpus findings rc
  corpus=$(mktemp -d "${TMPDIR:-/tmp}/peltrix-corpus.XXXXXX")
  findings="$root/build-fuzz/findings-$target"
  rm -rf "$findings"
  mkdir -p "$findings"
  cp "$seeds"/* "$corpus"/
  echo "$name for ${seconds} s:"
  (cd "$findings" &&
    "$root/build-fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=3 -rss_limit_mb=1024 \
      -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$findings/" "$corpus") >"build-fuzz/$target.log" 2>&1
  rc=$?
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|Done )' "build-fuzz/$target.log"
  if ((rc == 0)) && [[ -z $(ls -A "$findings") ]]; then
    passed=$((passed + 1))
    echo "$name: no finding"
  else
    # The report, the input that caused it and its stack.
    grep -v -E '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse|INITED|RELOAD)' "build-fuzz/$target.log" | tail -n 80
    echo "reproducers kept in $findings:"
    ls -l "$findings"
    fail "$name: finding (status $rc)"
  fi
  rm -rf "$corpus"
}

section "Fuzzing for ${fuzz_seconds} s (build-fuzz/)"
mkdir -p build-fuzz
if quiet build-fuzz/configure.log env CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPELTRIX_FUZZ=ON -DPELTRIX_TESTS=OFF &&
  quiet build-fuzz/build.log cmake --build build-fuzz -j "$jobs" \
    --target peltrix_fuzz peltrix_fuzz_render peltrix_fuzz_corpus; then
  render_seconds=$((fuzz_seconds / 4))
  ((render_seconds < 1)) && render_seconds=1
  fuzz "Fuzzing the conversion" peltrix_fuzz build-fuzz/fuzz/seeds $((fuzz_seconds - render_seconds)) 32768
  fuzz "Fuzzing the renderer" peltrix_fuzz_render build-fuzz/fuzz/render-seeds "$render_seconds" 65536
else
  fail "Fuzzing: configure or build"
fi

# 6. The page in the browser: one check, passed when every browser test passes.
section "The page in the browser (build-web/, tests/web/)"
if bash tests/web/run.sh; then
  passed=$((passed + 1))
else
  fail "Browser: the page's build or a browser test"
fi

section ""
printf '\n==== Summary ====\n'
printf '%s\n' "${section_times[@]}"
echo "$((SECONDS)) s in all"
for f in "${failures[@]}"; do echo "failed: $f"; done
echo "total: ${passed} passed, ${failed} failed"
((failed == 0))
