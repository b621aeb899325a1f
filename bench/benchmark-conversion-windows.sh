#!/usr/bin/env bash
# Times gds2emc.exe under Wine beside the Linux gds2emc on one generated library.
#
# Converts one generated library of RECORDS entries (default 1,000,000: 128 MB)
# with the Linux gds2emc and with gds2emc.exe under Wine, side by side, checks
# that both wrote the same bytes, and times Wine's start-up alone for scale.
set -euo pipefail
cd "$(dirname "$0")/.."
records="${1:-1000000}"
runs="${RUNS:-20}"

bash scripts/install-dependencies.sh core windows bench
cmake --preset default >/dev/null
cmake --build --preset default --target gds2emc make-sample-library >/dev/null
bash scripts/build-windows-libraries.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target gds2emc >/dev/null

work="$(mktemp -d)"
source tests/wine/wine.sh
export WINEPREFIX="$PWD/build-windows/wineprefix"
# A Wine server that stays up for the whole run, so that no run pays its start.
"$wineserver" -p
trap '"$wineserver" -k 2>/dev/null || true; rm -rf "$work"' EXIT

build/tests/support/make-sample-library "$work/library.gds" "$records"
echo "library: $records records, $(stat -c %s "$work/library.gds") bytes"
linux="$PWD/build/cli/gds2emc"
exe="$PWD/build-windows/bin/gds2emc.exe"
(cd "$work" && hyperfine --warmup 3 --runs "$runs" \
    -n "Linux gds2emc" "$linux -o linux.emc library.gds" \
    -n "gds2emc.exe under Wine" "$wine $exe -o windows.emc library.gds" \
    -n "gds2emc.exe --version under Wine (start-up only)" "$wine $exe --version")
cmp "$work/linux.emc" "$work/windows.emc" && echo "both import files are the same bytes"
