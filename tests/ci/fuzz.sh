#!/usr/bin/env bash
# The two fuzzers, built with clang, from their generated seed corpora
# (build-fuzz/): the whole conversion for three quarters of the time, the
# renderer's reader and player for the rest. PELTRIX_FUZZ_SECONDS sets the
# time of both together (120 by default). The seeds are copied to a scratch
# folder, so what a fuzzer adds to its corpus never mixes with them.
# shellcheck source=tests/ci/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

fuzz_seconds=${PELTRIX_FUZZ_SECONDS:-120}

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
    pass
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
finish
