# Sourced by the install tests. install_into_prefix NAME BUILD_DIR: installs
# the build folder into $prefix, inside $tmp, a scratch folder named after NAME
# that goes when the script ends; shows the install's log and ends the script
# when the install fails. problem MESSAGE... reports a failure and sets $bad.
# shellcheck shell=bash disable=SC2034  # bad is read by the sourcing script
bad=0

problem() {
  echo "FAILED: $*"
  bad=1
}

install_into_prefix() {
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/peltrix-$1.XXXXXX")
  trap 'rm -rf "$tmp"' EXIT
  prefix=$tmp/prefix
  if ! cmake --install "$2" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log"
    exit 1
  fi
}
