#!/usr/bin/env bash
# Runs one Windows program under Wine in a given prefix: the emulator through which the windows preset runs its tests.
# Usage: tests/wine/wine-run.sh PREFIX PROGRAM [ARGUMENT...]
source "$(dirname "${BASH_SOURCE[0]}")/wine.sh"
export WINEPREFIX=$1
shift
exec "$wine" "$@"
