#!/usr/bin/env bash
# Times the pattern search on a song where it has the most to compare and
# nothing to find: 150,000 distinct four-note bars in one track, converted
# with --max-events=1000000, with compression (the default) and without it
# (-N). The two are timed one after the other in five rounds, so that a
# stretch of load on a shared machine falls on both; each round gives the
# ratio of their medians, and the median of the five ratios must be at most 2.
# Exits 1 when it is not, 2 when something needed is missing.
#
# Usage: bench/patterns.sh [BUILD_DIR]   (default: build-bench in the repository)
# Needs cmake, a C++ compiler and libbenchmark-dev; hyperfine when installed,
# else a loop timed with date.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build-bench}"
BARS=150000
ROUNDS=5
RUNS=3  # per command and round

command -v cmake >/dev/null || { echo "patterns.sh: cmake is not installed" >&2; exit 2; }
# shellcheck source=bench/setup.sh
source "$ROOT/bench/setup.sh"
bench_build "$BUILD" peltrix peltrix_genmidi
PELTRIX="$BUILD/peltrix"
GENMIDI="$BUILD/bench/peltrix_genmidi"

bench_workdir patterns

"$GENMIDI" bars "$BARS" bars.mid
for args in "" "-N"; do
  # shellcheck disable=SC2086
  if ! "$PELTRIX" bars.mid bars.s --max-events=1000000 $args >run.log 2>&1; then
    echo "patterns.sh: peltrix $args failed on bars.mid:" >&2
    cat run.log >&2
    exit 1
  fi
done
# Nothing repeats, so compression calls no pattern.
if grep -q PATT bars.s; then
  echo "patterns.sh: a pattern was called in a song of distinct bars" >&2
  exit 1
fi

# The median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Seconds per run of "peltrix bars.mid bars.s --max-events=1000000 [ARG]",
# the median of $RUNS runs, one line per command of the round: compressed
# first, then -N.
time_round() {
  if command -v hyperfine >/dev/null; then
    hyperfine -N --style none --warmup 1 --runs "$RUNS" --export-json round.json \
      "'$PELTRIX' bars.mid bars.s --max-events=1000000" \
      "'$PELTRIX' bars.mid bars.s --max-events=1000000 -N" >/dev/null 2>&1
    grep -o '"median": *[0-9.e+-]*' round.json | sed 's/.*: *//'
  else
    local a start end
    for a in "" "-N"; do
      for _ in $(seq "$RUNS"); do
        start=$(date +%s.%N)
        # shellcheck disable=SC2086
        "$PELTRIX" bars.mid bars.s --max-events=1000000 $a >/dev/null 2>&1
        end=$(date +%s.%N)
        echo "$end - $start" | bc -l
      done | median
    done
  fi
}

ratios=()
for round in $(seq "$ROUNDS"); do
  mapfile -t t < <(time_round)
  ratio=$(awk -v c="${t[0]}" -v n="${t[1]}" 'BEGIN { printf "%.2f", c / n }')
  printf 'round %d: compressed %.3f s, -N %.3f s, ratio %s\n' "$round" "${t[0]}" "${t[1]}" "$ratio"
  ratios+=("$ratio")
done
result=$(printf '%s\n' "${ratios[@]}" | median)
printf '%d distinct bars: compressed / -N, median of %d rounds: %s (at most 2)\n' "$BARS" "$ROUNDS" "$result"
awk -v r="$result" 'BEGIN { exit !(r <= 2) }' || { echo "patterns.sh: the pattern search costs more than the rest of the conversion" >&2; exit 1; }
