#!/usr/bin/env bash
# Runs the tests: the quick Linux loop, or with --all every check there is.
#
# Runs the tests. Without options, the quick loop: the Linux build and every
# Linux test, the window tests on Qt's offscreen platform; it installs missing
# Debian packages and changes nothing else outside the checkout and its build
# folders. With --all, also the tests under the sanitizers, the web page
# (the core under node, the page in Debian's Chromium), the Windows build
# under Wine (building Qt for the cross compiler once per machine), a minute
# of fuzzing, the keyboard road in a real window, and the Debian package's
# check, which installs and purges the package as root (CIKU_PACKAGE_TEST=0
# leaves it out). Usage: scripts/test.sh [--all]
set -euo pipefail
cd "$(dirname "$0")/.."

all=0
case "${1:-}" in
    "") ;;
    --all) all=1 ;;
    *) echo "usage: scripts/test.sh [--all]" >&2; exit 2 ;;
esac

step() { printf '\n== %s (%s)\n' "$1" "$(date +%T)"; }

step "Linux build and tests"
bash scripts/install-dependencies.sh core wizard
cmake --preset default
cmake --build --preset default
ctest --preset default

if [ "$all" = 0 ]; then
    step "Quick loop passed"
    exit 0
fi

step "A real trainer: Mnemosyne imports the Anki package and the table"
bash scripts/install-dependencies.sh trainers
ctest --preset default -R mnemosyne --output-on-failure --no-tests=error

step "A real screen reader: Orca reads pages 3 and 4 of the wizard"
bash scripts/install-dependencies.sh screen-reader
ctest --preset default -R orca --output-on-failure --no-tests=error

step "Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset sanitize
cmake --build --preset sanitize
ctest --preset sanitize

step "Keyboard road in a real window (Xvfb)"
bash tests/roads/keyboard-road.sh build/screenshots

step "The web page: the core under node, the page in Chromium"
bash scripts/test-web.sh

step "Windows build, its tests and packages under Wine"
bash scripts/test-windows.sh

# The fuzz target (clang, libFuzzer): built, then run for a fixed minute on a
# fresh corpus against the plain entry-by-entry oracle.
step "Fuzzing for a minute"
cmake --preset fuzz
cmake --build --preset fuzz
rm -rf build-fuzz/corpus && mkdir -p build-fuzz/corpus
build-fuzz/tests/fuzz/library_fuzzer -max_len=1200 -max_total_time=60 build-fuzz/corpus \
    2>build-fuzz/fuzz.log || { tail -n 40 build-fuzz/fuzz.log; exit 1; }
tail -n 1 build-fuzz/fuzz.log

# It installs into this machine: CIKU_PACKAGE_TEST=0 leaves it out.
if [ "${CIKU_PACKAGE_TEST:-1}" = 1 ]; then
    step "Debian package: built, checked, installed, used, purged"
    bash scripts/test-debian-package.sh
fi
step "All tests passed"
