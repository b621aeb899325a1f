#!/usr/bin/env bash
# The Windows build under Wine: cross build, tests, packages, installer check and keyboard road.
#
# Cross-builds everything for Windows with mingw-w64 (the wizard against the
# static Qt that scripts/build-qt-windows.sh builds once per machine, the
# Anki package against the SQLite, zlib and minizip that
# scripts/build-windows-libraries.sh builds once per machine), runs
# the tests under Wine, makes the zip and the installer, and checks the
# installer under Wine, and walks ciku.exe by keyboard in a real window under
# Wine to a written import file.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-dependencies.sh windows
bash scripts/build-qt-windows.sh
bash scripts/build-windows-libraries.sh

cmake --preset windows
cmake --build --preset windows
ctest --preset windows
# The zip, the installer and, beside them, the source package they name.
cmake --build --preset windows --target package
ls build-windows/ciku-*-source.tar.xz >/dev/null
bash scripts/check-windows-installer.sh build-windows
bash scripts/screenshots-windows.sh build-windows/screenshots
