#!/usr/bin/env bash
# Builds the wizard and opens it: the first command on a fresh machine.
#
# Builds the wizard and opens it. Without a display it says so and points at
# gds2emc, the command-line converter, instead.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-dependencies.sh core wizard

cmake --preset default >/dev/null
cmake --build --preset default --target ciku gds2emc make-sample-library

mkdir -p build/sample
[ -f build/sample/sample.gds ] || build/tests/support/make-sample-library build/sample/sample.gds 1000

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    cat >&2 <<'TEXT'
No display: the wizard (build/wizard/ciku) needs a graphical desktop, and
neither DISPLAY nor WAYLAND_DISPLAY is set.

Without one, convert with the command-line converter gds2emc instead:
    build/cli/gds2emc build/sample/sample.gds        # writes build/sample/sample.emc
    build/cli/gds2emc --help
TEXT
    exit 1
fi

echo "Opening the wizard; a sample library to try is build/sample/sample.gds"
exec build/wizard/ciku
