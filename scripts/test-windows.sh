#!/usr/bin/env bash
# Cross-builds the conversion core, gds2emc.exe and their tests for Windows
# with mingw-w64, and runs the tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-dependencies.sh windows

cmake --preset windows
cmake --build --preset windows
ctest --preset windows
