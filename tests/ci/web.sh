#!/usr/bin/env bash
# Builds the page (web/build.sh) and runs the browser tests in headless
# Chromium and in headless Firefox ESR against the Release build in build/ (made by the release section, or
# here when missing). puppeteer-core comes from the npm registry at the
# version tests/web/package-lock.json fixes; it drives the system's
# /usr/bin/chromium and /usr/bin/firefox-esr and downloads no browser.
set -uo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/../.." || exit 2
root=$(pwd)

# shellcheck source=tests/ci/quiet.sh
source "$root/tests/ci/quiet.sh"

if [[ ! -x build/peltrix || ! -x build/peltrix-render || ! -x build/peltrix_songs ]]; then
  mkdir -p build
  quiet build/configure.log cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DPELTRIX_TESTS=ON || exit 1
  quiet build/build.log cmake --build build -j 2 --target peltrix peltrix-render peltrix_songs || exit 1
fi
mkdir -p build-web
quiet build-web/build.log bash web/build.sh || { echo "web: the page did not build"; exit 1; }
tail -n 1 build-web/build.log
cd tests/web || exit 2
if [[ ! -d node_modules/puppeteer-core || package-lock.json -nt node_modules/.package-lock.json ]]; then
  PUPPETEER_SKIP_DOWNLOAD=1 quiet "$root/build-web/npm.log" npm ci --no-audit --no-fund || { echo "web: npm ci failed"; exit 1; }
fi
# Every test in both browsers, from the same file; a test that cannot run in
# one says so and why.
status=0
for browser in chromium firefox; do
  echo "web: the tests in $browser"
  PELTRIX_BROWSER=$browser node --test web.test.js || status=1
done
exit $status
