# Sourced by the test scripts. quiet LOG COMMAND...: runs a configure or build
# step with its output in LOG, shown (the last 60 lines) only when it fails.
quiet() {
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    tail -n 60 "$log"
    return 1
  fi
}
