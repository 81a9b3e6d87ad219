#!/usr/bin/env bash
# Checks the Windows build against the Linux one. Cross-compiles the programs
# with mingw-w64 into build-win/, then runs the Linux build (build/, the
# Release build of tests/run_all.sh; made here when missing) and the .exe
# under wine on the same inputs with the same arguments, each side in its own
# scratch folder, and requires for every case:
#   - the same files in both folders afterwards, equal byte for byte (the
#     outputs, and the inputs left as they were);
#   - standard output and standard error the same text, with every line of the
#     Windows side ended by CR LF (its console streams are in text mode);
#   - the same exit status.
# Both sides run in the C locale, so console messages are the same bytes on
# both. Whatever else the builds hold (peltrix-render) is checked as well once
# it exists. Then packs the build with `cpack -G ZIP` and requires
# peltrix-<version>-win64.zip to hold the two programs, README.md, LICENSE,
# the man pages as HTML (<program>-manual.html), the user pages as HTML
# (peltrix-guide-<page>.html) and the converter in the
# browser (peltrix-in-the-browser.html, web/build.sh's page, built here when
# missing), nothing else, and the programs unzipped into a
# folder of their own to pass the example's cases as the build's do. Needs
# g++-mingw-w64-x86-64-posix, wine64, groff, cmark-gfm and unzip (scripts/setup.sh).
# The wine prefix lives in build-win/wineprefix and is made once.
set -uo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/../.." || exit 2
root=$(pwd)
lin_build=$root/build
win_build=$root/build-win
jobs=2

# shellcheck source=tests/ci/quiet.sh
source "$root/tests/ci/quiet.sh"
# shellcheck source=tests/ci/side_by_side.sh
source "$root/tests/ci/side_by_side.sh"

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

# The path of a program in a build folder, from the list CMake writes there;
# empty when that build has no such program.
program() {
  local dir=$1 name=$2
  [[ -f $dir/programs.txt ]] || return 0
  awk -v n="$name" '$1 == n { print $2 }' "$dir/programs.txt"
}

# 1. The two builds.
start=$(now)
mkdir -p "$win_build" "$lin_build"
page=$root/build-web/peltrix.html
if [[ ! -f $page ]]; then
  mkdir -p build-web
  quiet build-web/build.log bash web/build.sh || { echo "windows: the page did not build"; exit 1; }
fi
quiet "$win_build/configure.log" cmake -S . -B "$win_build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DPELTRIX_PAGE="$page" ||
  { echo "windows: configure failed"; exit 1; }
quiet "$win_build/build.log" cmake --build "$win_build" -j "$jobs" || { echo "windows: build failed"; exit 1; }
echo "cross-compiled in $(since "$start") s"

targets=(peltrix peltrix_songs)
[[ -n $(program "$win_build" peltrix-render) ]] && targets+=(peltrix-render)
if [[ ! -f $lin_build/CMakeCache.txt ]]; then
  quiet "$lin_build/configure.log" cmake -S . -B "$lin_build" -DCMAKE_BUILD_TYPE=Release ||
    { echo "linux: configure failed"; exit 1; }
fi
quiet "$lin_build/build-win-targets.log" cmake --build "$lin_build" -j "$jobs" --target "${targets[@]}" ||
  { echo "linux: build failed"; exit 1; }

# 2. Wine, headless: no display is needed or wanted, and the runtime
# installers it would offer on a new prefix are switched off.
wine=""
for c in /usr/lib/wine/wine64 "$(command -v wine64)" "$(command -v wine)"; do
  if [[ -n $c && -x $c ]]; then
    wine=$c
    break
  fi
done
wineserver=""
for c in /usr/lib/wine/wineserver "$(command -v wineserver)"; do
  if [[ -n $c && -x $c ]]; then
    wineserver=$c
    break
  fi
done
if [[ -z $wine || -z $wineserver ]]; then
  echo "windows: wine64 is not installed (bash scripts/setup.sh)"
  exit 1
fi
unset DISPLAY WAYLAND_DISPLAY
export WINEPREFIX=$win_build/wineprefix WINEARCH=win64 WINEDEBUG=-all WINELOADER=$wine \
  WINEDLLOVERRIDES="mscoree,mshtml="
if [[ ! -f $WINEPREFIX/.made ]]; then
  rm -rf "$WINEPREFIX"
  start=$(now)
  quiet "$win_build/wineboot.log" "$wine" wineboot --init </dev/null
  "$wineserver" -w
  touch "$WINEPREFIX/.made"
  echo "wine prefix made in $(since "$start") s"
fi

# 3. The inputs: the generated songs, the bundled example, and converted
# songs for the renderer.
songs=$win_build/songs
rm -rf "$songs"
mkdir -p "$songs"
"$lin_build/peltrix_songs" "$songs" || { echo "linux: peltrix_songs failed"; exit 1; }
for s in typical blocks; do
  (cd "$songs" && LC_ALL=C "$(program "$lin_build" peltrix)" "$s.mid" >/dev/null) ||
    { echo "linux: converting $s.mid failed"; exit 1; }
done

checks=$win_build/checks
rm -rf "$checks"
mkdir -p "$checks"
SIDES=(linux windows)
SIDE_SONGS=$songs
SIDE_CHECKS=$checks
SIDE_CRLF=1
# wine, new on every machine, may stumble once where the program does not.
SIDE_RETRY=1
run_side() {
  local side=$1 prog=$2
  shift 2
  if [[ $side == linux ]]; then
    "$(program "$lin_build" "$prog")" "$@"
  else
    "$wine" "$(program "$win_programs" "$prog")" "$@"
  fi
}
check() { side_case "$@"; }

win_programs=$win_build
start=$(now)
check peltrix example "example.mid" example.mid
check peltrix typical "typical.mid" typical.mid
check peltrix typical_xenb "typical.mid" typical.mid -X -E -N -B
check peltrix typical_named "typical.mid" typical.mid song_out.s -Lbgm_title -V100 -G5 -P2 -R40
check peltrix typical_slash "typical.mid" /x /e /lmain typical.mid
check peltrix minimal "minimal.mid" minimal.mid -V4294967297
check peltrix large "large.mid" large.mid
check peltrix large_n "large.mid" large.mid -N -X
check peltrix hostile "hostile.mid" hostile.mid
check peltrix blocks "blocks.mid" blocks.mid -B
check peltrix blocks_xe "blocks.mid" blocks.mid -X -E out.s -Lblk
check peltrix ties "ties.mid" ties.mid -E
check peltrix no_extension "plain.MID=ties.mid" plain
check peltrix lower_case_extension "plain.mid=ties.mid" plain
check peltrix subfolder "sub/inner.mid=blocks.mid" sub/inner.mid
check peltrix long_options "typical.mid" typical.mid --max-events=20000 --close-notes
check peltrix help "" --help
check peltrix version "" --version
check peltrix label_warning "typical.mid" typical.mid "Route 101.s"
check peltrix usage ""
check peltrix bad_header "bad_header.mid" bad_header.mid
check peltrix missing_input "" nothing.mid
check peltrix folder_input "folder.mid/" folder.mid
check peltrix output_is_input "song.s=ties.mid" song.s
check peltrix output_in_no_folder "ties.mid" ties.mid nowhere/ties.s

if [[ -n $(program "$win_build" peltrix-render) ]]; then
  check peltrix-render render "typical.s" typical.s
  check peltrix-render render_all "blocks.s blocks.mid" blocks.s -o blocks.preview.mid --svg blocks.svg \
    --compare blocks.mid --loops 2
  check peltrix-render render_edit "blocks.s" blocks.s --edit blocks.edit.mid
  check peltrix-render render_help "" --help
  check peltrix-render render_not_assembler "song.s=bad_header.mid" song.s
  check peltrix-render render_missing_input "" nothing.s
fi

# 4. The zip, unzipped into a folder of its own: exactly what it must hold,
# and its programs run on their own as the build's do.
zip_start=$(now)
zip_problems=()
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win_build/CMakeCache.txt")
zip_name=peltrix-$version-win64
rm -f "$win_build"/*.zip
if quiet "$win_build/cpack.log" bash -c "cd '$win_build' && cpack -G ZIP" && [[ -f $win_build/$zip_name.zip ]]; then
  unzipped=$win_build/unzipped
  rm -rf "$unzipped"
  mkdir -p "$unzipped"
  if unzip -q "$win_build/$zip_name.zip" -d "$unzipped"; then
    expected="LICENSE README.md peltrix-guide-builds.html peltrix-guide-converting.html peltrix-guide-editing-as-midi.html peltrix-guide-hearing-and-seeing.html peltrix-in-the-browser.html peltrix-manual.html peltrix-render-manual.html peltrix-render.exe peltrix.exe"
    held=$(cd "$unzipped" && find . -type f | sed "s|^\./$zip_name/||" | LC_ALL=C sort | tr '\n' ' ')
    [[ ${held% } == "$expected" ]] || zip_problems+=("the zip holds: $held; it must hold $zip_name/ with: $expected")
    cmp -s "$unzipped/$zip_name/peltrix-in-the-browser.html" "$page" ||
      zip_problems+=("its peltrix-in-the-browser.html is not the page web/build.sh made")
    mkdir -p "$checks/zip-programs"
    for p in peltrix peltrix-render; do
      echo "$p $unzipped/$zip_name/$p.exe"
    done >"$checks/zip-programs/programs.txt"
    win_programs=$checks/zip-programs
    before=$side_differ
    check peltrix zip_example "example.mid" example.mid
    (cd "$songs" && LC_ALL=C "$(program "$lin_build" peltrix)" example.mid >/dev/null) || zip_problems+=("converting example.mid")
    check peltrix-render zip_render_example "example.s example.mid" example.s --svg example.svg --compare example.mid
    ((side_differ == before)) || zip_problems+=("a program of the zip runs otherwise than the build's")
  else
    zip_problems+=("unzip failed")
  fi
else
  zip_problems+=("cpack -G ZIP wrote no $zip_name.zip")
fi
"$wineserver" -k 2>/dev/null
if ((${#zip_problems[@]} > 0)); then
  side_differ=$((side_differ + 1))
  printf 'DIFFERS  zip: %s\n' "${zip_problems[@]}"
else
  echo "zip: $zip_name.zip holds what it must and runs as the build does ($(since "$zip_start") s)"
fi
echo "ran $side_cases cases on both builds in $(since "$start") s"
if ((side_differ > 0)); then
  echo "windows: $side_differ of $side_cases cases differ (folders kept in $checks)"
  exit 1
fi
echo "windows: all $side_cases cases the same"
