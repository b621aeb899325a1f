#!/usr/bin/env bash
# Builds the web page into build-web/site/: static files, ready to be served.
#
# The page converts libraries in the browser, on the user's own machine: the
# conversion core compiled to WebAssembly with Debian's emscripten, run in a
# Web Worker. This installs what it needs from Debian (emscripten), builds
# SQLite, zlib and minizip for emscripten once per machine
# (scripts/build-web-libraries.sh), then the `web` CMake preset, which puts
# index.html and its files into build-web/site/. Run from the project's root.
# Usage: scripts/build-web.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-dependencies.sh core web
bash scripts/build-web-libraries.sh
source scripts/emscripten-env.sh
cmake --preset web
cmake --build --preset web
echo "The page is in $(pwd)/build-web/site (index.html); serve it as static files."
