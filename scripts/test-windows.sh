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

# gds2emc.exe writes the Anki package of a library byte for byte as Linux's
# gds2emc does: the same SQLite, minizip and zlib code on both systems.
cmake --preset default >/dev/null
cmake --build --preset default --target gds2emc make-sample-library
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/词库"
build/tests/support/make-sample-library "$work/词库/样本.gds" 20000
windows_folder="Z:${work//\//\\}\\词库"
# Wine takes the Chinese names from the command line in the locale's encoding.
LC_ALL=zh_CN.UTF-8 bash tests/wine/wine-run.sh "$PWD/build-windows/wineprefix" build-windows/bin/gds2emc.exe --to=apkg \
    -o "$windows_folder\\windows.apkg" "$windows_folder\\样本.gds"
build/cli/gds2emc --to=apkg -o "$work/词库/linux.apkg" "$work/词库/样本.gds"
cmp "$work/词库/windows.apkg" "$work/词库/linux.apkg"
echo "gds2emc.exe and gds2emc wrote the same Anki package ($(stat -c %s "$work/词库/linux.apkg") bytes)"
# The zip, the installer and, beside them, the source package they name.
cmake --build --preset windows --target package
ls build-windows/ciku-*-source.tar.xz >/dev/null
bash tests/wine/check-windows-installer.sh build-windows
bash tests/roads/keyboard-road-windows.sh build-windows/screenshots
