# shellcheck shell=bash
# Sourced by the checks that run two builds of a program side by side (the
# Windows build under wine, an installed copy, the Debian package's) on the
# same inputs with the same words, each side in a scratch folder of its own,
# and require for every case:
#   - the same files in both folders afterwards, equal byte for byte (the
#     outputs, and the inputs left as they were);
#   - standard output and standard error the same text, each on its own
#     (with SIDE_CRLF set, every line of the second side must end in CR LF,
#     as a Windows console stream in text mode writes it, and is compared
#     with the line end taken off);
#   - the same exit status.
# Both sides run in the C locale, so console messages are the same bytes.
#
# The caller sets SIDES (the two sides' names), SIDE_SONGS (the folder the
# inputs come from), SIDE_CHECKS (where the case folders go) and defines
# run_side SIDE PROGRAM ARGS..., which runs the side's copy of PROGRAM in
# the current folder. side_case then runs one case; side_cases and
# side_differ count the cases and those that differ.
side_cases=0
side_differ=0
SIDE_CRLF=${SIDE_CRLF:-}

# Puts the inputs of a case into a scratch folder. Each is NAME (an input of
# its own name), NAME=INPUT (an input under another name, perhaps in a
# subfolder), NAME/ (an empty folder) or * (every input).
side_lay_out() {
  local dir=$1 entry dest src
  shift
  mkdir -p "$dir"
  for entry in "$@"; do
    if [[ $entry == '*' ]]; then
      cp -r "$SIDE_SONGS"/. "$dir"/
      continue
    fi
    if [[ $entry == */ ]]; then
      mkdir -p "$dir/$entry"
      continue
    fi
    dest=${entry%%=*}
    src=${entry#*=}
    mkdir -p "$(dirname "$dir/$dest")"
    cp "$SIDE_SONGS/$src" "$dir/$dest"
  done
}

# Every "\n" is preceded by "\r".
side_all_crlf() { perl -0777 -ne 'exit(/(?<!\r)\n/ ? 1 : 0)' "$1"; }

# side_case PROGRAM NAME "INPUT ..." ARGS...: runs both sides of PROGRAM on
# the case and compares what they leave. Returns 1 when they differ. With
# SIDE_RETRY set, a case that differs is run once more, and passes when the
# second run is the same; the first run's difference is printed either way,
# for a side that runs through an emulator which may itself stumble once.
side_case() {
  side_cases=$((side_cases + 1))
  local first
  if first=$(side_case_once "$@"); then
    printf '%s\n' "$first"
    return 0
  fi
  if [[ -z ${SIDE_RETRY:-} ]]; then
    printf '%s\n' "$first"
    side_differ=$((side_differ + 1))
    return 1
  fi
  local again
  if again=$(side_case_once "$@"); then
    printf '%s\n' "$again" "    (the first run differed and the second did not; the first run said:)"
    printf '%s\n' "$first" | sed 's/^/    /'
    return 0
  fi
  printf '%s\n' "$again"
  side_differ=$((side_differ + 1))
  return 1
}

# One run of a case, as side_case describes it; prints its line and returns
# 1 when the sides differ.
side_case_once() {
  local prog=$1 name=$2 inputs=$3 dir side problems=() stream files
  local a=${SIDES[0]} b=${SIDES[1]}
  shift 3
  dir=$SIDE_CHECKS/$name
  rm -rf "$dir"
  local -a in=()
  read -r -a in <<<"$inputs"
  for side in "$a" "$b"; do
    side_lay_out "$dir/$side" "${in[@]}"
    (cd "$dir/$side" && LC_ALL=C run_side "$side" "$prog" "$@" </dev/null >"../$side.out" 2>"../$side.err")
    echo $? >"$dir/$side.status"
  done
  cmp -s "$dir/$a.status" "$dir/$b.status" ||
    problems+=("exit status $(<"$dir/$a.status") on $a, $(<"$dir/$b.status") on $b")
  if ! files=$(diff -r -q "$dir/$a" "$dir/$b" 2>&1); then
    problems+=("files: $files")
  fi
  for stream in out err; do
    cp "$dir/$b.$stream" "$dir/$b.$stream.cmp"
    [[ -n $SIDE_CRLF ]] && perl -0777 -pe 's/\r\n/\n/g' "$dir/$b.$stream" >"$dir/$b.$stream.cmp"
    if ! cmp -s "$dir/$a.$stream" "$dir/$b.$stream.cmp"; then
      problems+=("std$stream differs:
$(diff <(cat -v "$dir/$a.$stream") <(cat -v "$dir/$b.$stream.cmp") | head -n 20)")
    elif [[ -n $SIDE_CRLF ]] && ! side_all_crlf "$dir/$b.$stream"; then
      problems+=("std$stream on $b has a line not ended by CR LF")
    fi
  done
  if ((${#problems[@]} == 0)); then
    printf 'same     %-22s %s %s (status %s)\n' "$name" "$prog" "$*" "$(<"$dir/$a.status")"
    return 0
  fi
  printf 'DIFFERS  %-22s %s %s\n' "$name" "$prog" "$*"
  printf '    %s\n' "${problems[@]}"
  return 1
}
