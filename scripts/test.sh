#!/usr/bin/env bash
# Builds everything and runs every test, then the Windows build's tests under
# Wine. With CIKU_SANITIZE=1 the tests also run in a second build under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-dependencies.sh core wizard

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j2
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j2

if [ "${CIKU_SANITIZE:-0}" = 1 ]; then
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCIKU_SANITIZE=ON \
        -DCIKU_BUILD_BENCHMARKS=OFF
    cmake --build build-sanitize -j2
    QT_QPA_PLATFORM=offscreen ctest --test-dir build-sanitize --output-on-failure -j2
fi

bash scripts/test-windows.sh

# The Debian package: built, checked with Debian's tools, installed, used and
# purged again. It installs into this machine; CIKU_PACKAGE_TEST=0 leaves it out.
if [ "${CIKU_PACKAGE_TEST:-1}" = 1 ]; then
    bash scripts/test-package.sh
fi
