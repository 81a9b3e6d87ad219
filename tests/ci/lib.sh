# shellcheck shell=bash
# Sourced by the sections of the test run (tests/run_all.sh): the root of the
# clone, the jobs, the quiet build step, and the tally. A section counts its
# checks with pass and fail; run by tests/run_all.sh (PELTRIX_TALLY names
# its file) they add up in the summary, run alone they decide its status:
# end a section with `finish`.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root" || exit 2
jobs=2
section_failed=0

# shellcheck source=tests/ci/quiet.sh
source "$root/tests/ci/quiet.sh"

# pass [N]: N checks passed (1 by default).
pass() {
  [[ -n ${PELTRIX_TALLY:-} ]] && echo "pass ${1:-1}" >>"$PELTRIX_TALLY"
  return 0
}

# fail WHAT: a check failed.
fail() {
  [[ -n ${PELTRIX_TALLY:-} ]] && echo "fail $1" >>"$PELTRIX_TALLY"
  printf '\n**** FAILED: %s\n' "$1"
  section_failed=1
}

finish() { exit "$section_failed"; }

# Runs ctest in a build folder and tallies its tests. Passing tests are not
# listed; failing ones come with their output.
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
    pass $((total - bad))
    ((bad > 0)) && fail "$name: $bad test(s)"
  fi
  if [[ -z $line ]] || ((rc != 0 && bad == 0)); then
    fail "$name: ctest did not run to the end (status $rc)"
  fi
}
