#!/usr/bin/env bash
# Tests the web page: the core's tests under node, and the page in Debian's Chromium.
#
# Builds the page (scripts/build-web.sh), runs the core's conversion tests
# that apply in a browser (built for the web, under node), then the page's
# test in Debian's Chromium driven by playwright-core (tests/web, versions
# pinned in its lock file; no browser is downloaded), which compares every
# download with gds2emc's file from the Linux build in build/, and last
# Orca reading the page in a Chromium window on an Xvfb display.
# Usage: scripts/test-web.sh [SCREENSHOT-FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build-web.sh
(source scripts/emscripten-env.sh && ctest --preset web)

cmake --build --preset default --target gds2emc make-sample-library
(cd tests/web && npm ci --no-audit --no-fund --silent)
# The page's test runs with node's own fetch, which playwright needs.
env -u NODE_OPTIONS CIKU_SCREENSHOTS="${1:-}" node tests/web/page_test.js build-web/site build/cli/gds2emc \
    build/tests/support/make-sample-library
# Orca, the screen reader, reads the page's count and a failure (77: skipped).
bash scripts/install-dependencies.sh screen-reader
status=0
tests/wizard/with-at-spi.sh tests/web/orca_reads_the_page.sh build-web/site build/tests/support/make-sample-library ||
    status=$?
if [ "$status" = 77 ]; then
    echo "Orca's reading of the page: skipped"
    status=0
fi
exit "$status"
