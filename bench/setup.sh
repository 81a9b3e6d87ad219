# shellcheck shell=bash
# Sourced by the timing scripts.

# bench_build BUILD TARGET...: a Release build of the targets, with the
# benchmarks on, when the folder is not yet configured so. A new build folder
# leaves the test suite out; an existing one keeps it.
bench_build() {
  local build=$1 root
  shift
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPELTRIX_BENCH=ON -DPELTRIX_TESTS=OFF >/dev/null
  elif ! grep -qs '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt" ||
       ! grep -qs '^PELTRIX_BENCH:BOOL=ON$' "$build/CMakeCache.txt"; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPELTRIX_BENCH=ON >/dev/null
  fi
  cmake --build "$build" -j2 --target "$@" >/dev/null
}

# bench_workdir NAME: makes $WORK, a scratch folder that goes when the script
# ends, and enters it. Both sides of a timing read and write in a
# memory-backed folder when there is one, so that rewriting the same output
# file does not wait for the disk.
bench_workdir() {
  local base=/tmp
  [ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
  WORK="$(mktemp -d "$base/peltrix_$1.XXXXXX")"
  trap 'rm -rf "$WORK"' EXIT
  cd "$WORK" || exit
}
