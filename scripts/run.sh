#!/usr/bin/env bash
# Builds the programs and converts a generated sample library with gds2emc.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-dependencies.sh core

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target gds2emc make-sample-library

mkdir -p build/sample
build/scripts/make-sample-library build/sample/sample.gds 1000
build/cli/gds2emc --title build/sample/sample.gds
build/cli/gds2emc build/sample/sample.gds
