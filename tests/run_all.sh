#!/usr/bin/env bash
# The project's test run, from the root of a clone:
#   bash tests/run_all.sh              every section, in this order
#   bash tests/run_all.sh SECTION...   just those
# Each section is a script of its own in tests/ci/, which can also be run
# alone:
#   release   the Release build and its test suite (build/)
#   deb       the Debian package, packed from the Release build, checked
#             with lintian and run against the Release build
#   windows   the Windows build, cross-compiled with mingw-w64 and run under
#             wine side by side with the Release build, and its zip
#   asan      the suite built with AddressSanitizer and
#             UndefinedBehaviorSanitizer (build-asan/)
#   tsan      the concurrency test built with ThreadSanitizer (build-tsan/)
#   fuzz      the two fuzzers from their generated seed corpora
#             (build-fuzz/; PELTRIX_FUZZ_SECONDS, 120 by default)
#   web       the page, built with emscripten (build-web/) and run in
#             headless Chromium against the Release build
# Every section runs even when an earlier one failed; the exit status is
# non-zero when any of them failed, 2 for an unknown section. Each section's
# time is printed at its end and again in the summary.
set -uo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 2

sections=(release deb windows asan tsan fuzz web)
declare -A titles=(
  [release]="Release build and tests (build/)"
  [deb]="Debian package (build/)"
  [windows]="Windows build and zip under wine, against the Release build (build-win/)"
  [asan]="AddressSanitizer + UndefinedBehaviorSanitizer build and tests (build-asan/)"
  [tsan]="ThreadSanitizer build of the concurrency test (build-tsan/)"
  [fuzz]="Fuzzing for ${PELTRIX_FUZZ_SECONDS:-120} s (build-fuzz/)"
  [web]="The page in the browser (build-web/, tests/web/)"
)

chosen=("$@")
((${#chosen[@]} == 0)) && chosen=("${sections[@]}")
for s in "${chosen[@]}"; do
  if [[ -z ${titles[$s]+x} ]]; then
    echo "run_all.sh: no section '$s'; the sections are: ${sections[*]}" >&2
    exit 2
  fi
done

tally=$(mktemp "${TMPDIR:-/tmp}/peltrix-tally.XXXXXX")
logs=$(mktemp -d "${TMPDIR:-/tmp}/peltrix-logs.XXXXXX")
trap 'rm -rf "$tally" "$logs"' EXIT
section_times=()
failed_sections=()
for s in "${chosen[@]}"; do
  printf '\n==== %s ====\n' "${titles[$s]}"
  start=$SECONDS
  before=$(wc -l <"$tally")
  # Each section's output is kept, so that the end of a failed one can be
  # shown again beside the summary, where a long run's reader looks.
  PELTRIX_TALLY=$tally bash "tests/ci/$s.sh" 2>&1 | tee "$logs/$s.log"
  rc=${PIPESTATUS[0]}
  ((rc != 0)) && failed_sections+=("$s")
  # A section that stopped before it tallied its failure still fails.
  if ((rc != 0)) && ! tail -n +$((before + 1)) "$tally" | grep -q '^fail '; then
    echo "fail ${titles[$s]}" >>"$tally"
    printf '\n**** FAILED: %s\n' "${titles[$s]}"
  fi
  # A section without checks of its own counts as one check.
  if ((rc == 0)) && ! tail -n +$((before + 1)) "$tally" | grep -q '^pass '; then
    echo "pass 1" >>"$tally"
  fi
  section_times+=("$(printf '%5d s  %s' $((SECONDS - start)) "${titles[$s]}")")
  printf '%s: %d s\n' "${titles[$s]}" $((SECONDS - start))
done

for s in "${failed_sections[@]}"; do
  printf '\n==== Why it failed: %s (the last 40 lines of its output) ====\n' "${titles[$s]}"
  tail -n 40 "$logs/$s.log"
done

passed=$(awk '$1 == "pass" { n += $2 } END { print n + 0 }' "$tally")
failed=$(grep -c '^fail ' "$tally")
printf '\n==== Summary ====\n'
printf '%s\n' "${section_times[@]}"
echo "$SECONDS s in all"
sed -n 's/^fail /failed: /p' "$tally"
echo "total: ${passed} passed, ${failed} failed"
((failed == 0))
