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

# The fuzz target (clang, libFuzzer): built, then run for a fixed minute on a
# fresh corpus against the plain entry-by-entry oracle.
cmake --preset fuzz
cmake --build --preset fuzz
rm -rf build-fuzz/corpus && mkdir -p build-fuzz/corpus
build-fuzz/tests/fuzz/library_fuzzer -max_len=1200 -max_total_time=60 build-fuzz/corpus \
    2>build-fuzz/fuzz.log || { tail -n 40 build-fuzz/fuzz.log; exit 1; }
tail -n 1 build-fuzz/fuzz.log
