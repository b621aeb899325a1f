#!/usr/bin/env bash
# Builds everything and runs every test: the Linux build, the Windows build
# under Wine (building Qt for the cross compiler once per machine), the fuzz
# target for a fixed minute and the Debian package. With CIKU_SANITIZE=1 the
# tests also run in a build under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-dependencies.sh core wizard

cmake --preset default
cmake --build --preset default
QT_QPA_PLATFORM=offscreen ctest --preset default -j2

if [ "${CIKU_SANITIZE:-0}" = 1 ]; then
    cmake --preset sanitize
    cmake --build --preset sanitize
    QT_QPA_PLATFORM=offscreen ctest --preset sanitize -j2
fi

bash scripts/test-windows.sh

# The fuzz target (clang, libFuzzer): built, then run for a fixed minute on a
# fresh corpus against the plain entry-by-entry oracle.
cmake --preset fuzz
cmake --build --preset fuzz
rm -rf build-fuzz/corpus && mkdir -p build-fuzz/corpus
build-fuzz/tests/fuzz/library_fuzzer -max_len=1200 -max_total_time=60 build-fuzz/corpus \
    2>build-fuzz/fuzz.log || { tail -n 40 build-fuzz/fuzz.log; exit 1; }
tail -n 1 build-fuzz/fuzz.log

# The Debian package: built, checked with Debian's tools, installed, used and
# purged again. It installs into this machine; CIKU_PACKAGE_TEST=0 leaves it out.
if [ "${CIKU_PACKAGE_TEST:-1}" = 1 ]; then
    bash scripts/test-package.sh
fi
