#!/usr/bin/env bash
# The install test: installs the build folder into a temporary prefix, checks
# that every program and its man page (compressed) are there, that groff formats each page
# without a warning, and runs each installed program next to the build's own
# on a generated song; both must leave the same files, print the same bytes
# and end with the same status (tests/ci/side_by_side.sh).
#   check_install.sh BUILD_DIR PELTRIX_SONGS NAME PATH [NAME PATH ...]
# NAME PATH: a program of the build (peltrix, peltrix-render) and its path.
set -uo pipefail

build=$1
make_songs=$2
shift 2
# shellcheck source=tests/install/prefix.sh
source "${BASH_SOURCE[0]%/*}/prefix.sh"
# shellcheck source=tests/ci/side_by_side.sh
source "${BASH_SOURCE[0]%/*}/../ci/side_by_side.sh"
install_into_prefix install "$build"

mkdir -p "$tmp/songs" "$tmp/checks"
"$make_songs" "$tmp/songs" || exit 1

SIDES=(installed built)
SIDE_SONGS=$tmp/songs
SIDE_CHECKS=$tmp/checks
declare -A built_path
run_side() {
  local side=$1 prog=$2
  shift 2
  if [[ $side == installed ]]; then "$prefix/bin/$prog" "$@"; else "${built_path[$prog]}" "$@"; fi
}
# run_both NAME BUILT ARGS...: the installed NAME and the built program on
# every song.
run_both() {
  local name=$1
  built_path[$name]=$2
  shift 2
  side_case "$name" "$name" '*' "$@" || problem "$name $*: the installed copy runs otherwise than the built one"
}

while (($# >= 2)); do
  name=$1
  built=$2
  shift 2
  [[ -x $prefix/bin/$name ]] || problem "bin/$name not installed"
  page=$prefix/share/man/man1/$name.1.gz
  if [[ -s $page ]]; then
    warnings=$(gzip -dc "$page" | groff -man -Tutf8 -ww -z 2>&1) || problem "groff cannot format $name.1"
    [[ -z $warnings ]] || problem "groff warns on $name.1: $warnings"
  else
    problem "share/man/man1/$name.1.gz not installed"
  fi
  case $name in
    peltrix)
      run_both peltrix "$built" typical.mid -B
      [[ -s $tmp/checks/peltrix/installed/typical.s ]] || problem "the installed peltrix wrote no typical.s"
      ;;
    peltrix-render)
      (cd "$tmp/songs" && LC_ALL=C "$prefix/bin/peltrix" typical.mid >/dev/null) || problem "converting typical.mid"
      run_both peltrix-render "$built" typical.s
      ;;
  esac
done
((bad == 0)) && echo "installed into a temporary prefix: programs, man pages and runs as built"
exit "$bad"
