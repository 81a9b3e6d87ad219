#!/usr/bin/env bash
# The library test: installs the build folder into a temporary prefix and
# builds tests/consumer, a program of its own, against it the two ways
# another project would (the CMake package, and plain c++ with pkg-config),
# each with g++ and with clang++. Every consumer converts the example in
# memory and must give the bytes the built peltrix writes into its file, and
# report the version the package files and `peltrix --version` name.
#   check_library.sh BUILD_DIR SOURCE_DIR PELTRIX
set -uo pipefail

build=$1
source=$2
peltrix=$3
# shellcheck source=tests/install/prefix.sh
source "${BASH_SOURCE[0]%/*}/prefix.sh"
install_into_prefix library "$build"
pc=$(find "$prefix" -name peltrix.pc)
[[ -n $pc ]] || { echo "FAILED: no peltrix.pc installed"; exit 1; }
export PKG_CONFIG_PATH=${pc%/*}

cp "$source/examples/example.mid" "$tmp/"
(cd "$tmp" && LC_ALL=C "$peltrix" example.mid >/dev/null && mv example.s expected.s) ||
  { echo "FAILED: peltrix example.mid"; exit 1; }
version=$(pkg-config --modversion peltrix)
"$peltrix" --version | grep -qF "peltrix $version (" || problem "peltrix --version does not name $version"

# check NAME PROGRAM: the consumer's text and version.
check() {
  local name=$1 program=$2
  if [[ ! -x $program ]]; then
    problem "$name: not built"
    return
  fi
  (cd "$tmp" && "$program" example.mid >"$name.s") || problem "$name: converting the example failed"
  cmp -s "$tmp/expected.s" "$tmp/$name.s" || problem "$name: the text differs from what peltrix writes"
  [[ $("$program" --version) == "$version" ]] || problem "$name: version $("$program" --version), the package says $version"
}

for cxx in g++ clang++; do
  if ! command -v "$cxx" >/dev/null; then
    problem "$cxx is not installed (bash scripts/setup.sh)"
    continue
  fi
  dir=$tmp/cmake-$cxx
  if cmake -S "$source/tests/consumer" -B "$dir" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" >"$tmp/$cxx-configure.log" 2>&1 &&
    cmake --build "$dir" >"$tmp/$cxx-build.log" 2>&1; then
    check "cmake-$cxx" "$dir/consumer"
  else
    cat "$tmp/$cxx-configure.log" "$tmp/$cxx-build.log" 2>/dev/null | tail -n 30
    problem "$cxx: building the consumer through find_package(peltrix)"
  fi
  # shellcheck disable=SC2046 # the flags are words of their own
  if "$cxx" -O2 -o "$tmp/pc-$cxx" "$source/tests/consumer/consumer.cpp" $(pkg-config --cflags --libs peltrix) \
    >"$tmp/$cxx-pc.log" 2>&1; then
    check "pkg-config-$cxx" "$tmp/pc-$cxx"
  else
    tail -n 30 "$tmp/$cxx-pc.log"
    problem "$cxx: building the consumer with pkg-config --cflags --libs peltrix"
  fi
done
((bad == 0)) && echo "the installed library builds with g++ and clang++, both ways, and converts as peltrix does"
exit "$bad"
