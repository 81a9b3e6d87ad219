#!/usr/bin/env bash
# Checks the Debian package, made as the README makes it: `cpack -G DEB` in
# the Release build (build/, configured and built here when missing), whose
# installed programs link dynamically as a distribution links its own.
# Requires:
#   - the file peltrix_<version>_amd64.deb;
#   - no error from lintian (its warnings are shown);
#   - in the package, unpacked with dpkg-deb -x: both programs, dynamically
#     linked and stripped, their compressed man pages, the library, headers,
#     CMake package and peltrix.pc, the copyright file and the changelog,
#     and the converter in the browser (web/build.sh's page, built here) as
#     share/peltrix/peltrix-in-the-browser.html;
#   - the unpacked programs convert and play the bundled example as the
#     Release build's own (static) programs do: the same files, console text
#     and exit status (tests/ci/side_by_side.sh).
# Needs dpkg-dev, lintian and file, and for the page emscripten and npm (scripts/setup.sh).
set -uo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/../.." || exit 2
root=$(pwd)
lin_build=$root/build
jobs=2

# shellcheck source=tests/ci/quiet.sh
source "$root/tests/ci/quiet.sh"
# shellcheck source=tests/ci/side_by_side.sh
source "$root/tests/ci/side_by_side.sh"

mkdir -p "$lin_build" build-web
quiet build-web/build.log bash web/build.sh || { echo "deb: the page did not build"; exit 1; }
page=$root/build-web/peltrix.html
quiet "$lin_build/configure.log" cmake -S . -B "$lin_build" -DCMAKE_BUILD_TYPE=Release -DPELTRIX_PAGE="$page" ||
  { echo "linux: configure failed"; exit 1; }
quiet "$lin_build/build-deb.log" cmake --build "$lin_build" -j "$jobs" --target peltrix peltrix-render ||
  { echo "linux: build failed"; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$lin_build/CMakeCache.txt")
deb=$lin_build/peltrix_${version}_amd64.deb
rm -f "$lin_build"/*.deb
quiet "$lin_build/cpack.log" bash -c "cd '$lin_build' && cpack -G DEB" || { echo "deb: cpack failed"; exit 1; }
if [[ ! -f $deb ]]; then
  echo "deb: no ${deb##*/}; cpack wrote: $(cd "$lin_build" && ls ./*.deb 2>/dev/null)"
  exit 1
fi
echo "wrote ${deb##*/} ($(stat -c %s "$deb") bytes)"

bad=0
problem() {
  echo "FAILED: $*"
  bad=1
}

# lintian prints one line per finding: "E: ..." errors, "W: ..." warnings;
# it ends with status 1 on an error, and more when it could not check.
lintian --fail-on error --no-tag-display-limit "$deb" >"$lin_build/lintian.log" 2>&1
rc=$?
grep -E '^[EW]: ' "$lin_build/lintian.log"
errors=$(grep -c '^E: ' "$lin_build/lintian.log")
warnings=$(grep -c '^W: ' "$lin_build/lintian.log")
if ((rc > 1)); then
  cat "$lin_build/lintian.log"
  problem "lintian could not check the package (status $rc)"
elif ((rc == 1 || errors > 0)); then
  problem "lintian reports $errors error(s)"
fi
echo "lintian: $errors error(s), $warnings warning(s)"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/peltrix-deb.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp/root" || { echo "deb: dpkg-deb -x failed"; exit 1; }
usr=$tmp/root/usr
# The library's folder is Debian's multiarch one when the build was
# configured for the prefix /usr, lib/ otherwise; both are searched.
libdir=lib
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)
[[ -d $usr/lib/$multiarch ]] && libdir=lib/$multiarch
for f in bin/peltrix bin/peltrix-render share/man/man1/peltrix.1.gz share/man/man1/peltrix-render.1.gz \
  include/peltrix/peltrix.h $libdir/libpeltrix.a $libdir/pkgconfig/peltrix.pc \
  $libdir/cmake/peltrix/peltrix-config.cmake share/doc/peltrix/copyright share/doc/peltrix/changelog.gz; do
  [[ -s $usr/$f ]] || problem "usr/$f is not in the package"
done
cmp -s "$usr/share/peltrix/peltrix-in-the-browser.html" "$page" ||
  problem "usr/share/peltrix/peltrix-in-the-browser.html is not the page web/build.sh made"
for p in peltrix peltrix-render; do
  kind=$(file -b "$usr/bin/$p")
  [[ $kind == *"dynamically linked"* ]] || problem "$p is not dynamically linked: $kind"
  [[ $kind == *", stripped"* ]] || problem "$p is not stripped: $kind"
done

# The example through the package's programs and the Release build's.
mkdir -p "$tmp/songs" "$tmp/checks"
cp examples/example.mid "$tmp/songs/"
(cd "$tmp/songs" && LC_ALL=C "$lin_build/peltrix" example.mid >/dev/null) || problem "converting the example failed"
SIDES=(package built)
SIDE_SONGS=$tmp/songs
SIDE_CHECKS=$tmp/checks
run_side() {
  local side=$1 prog=$2
  shift 2
  if [[ $side == package ]]; then "$usr/bin/$prog" "$@"; else "$lin_build/$prog" "$@"; fi
}
side_case peltrix example "example.mid" example.mid || problem "the package's peltrix runs otherwise than the build's"
side_case peltrix-render render_example "example.s example.mid" example.s --svg example.svg --compare example.mid ||
  problem "the package's peltrix-render runs otherwise than the build's"

((bad == 0)) && echo "deb: ${deb##*/} passes lintian and converts the example as the build does"
exit "$bad"
