#!/usr/bin/env bash
# Lets apt-get fetch Debian source packages: adds deb-src entries when missing.
#
# Usage: add-deb-src.sh SOURCE-PACKAGE. When apt cannot name the .dsc of
# SOURCE-PACKAGE, adds a deb-src entry for every deb entry apt already uses
# (the same archives, suites and components) and updates apt's lists.
set -euo pipefail
package="$1"
apt-get source --print-uris "$package" 2>/dev/null | grep -q '\.dsc' && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Adding a deb-src entry for the Debian archive"
sources=/etc/apt/sources.list.d/ciku-deb-src.sources
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$sources" ] && grep -qE '^Types:(.*[[:space:]])?deb([[:space:]]|$)' "$f" || continue
    # Each stanza of an existing deb entry again, as deb-src.
    sed -n '/^Types:/,/^$/p' "$f" | grep -v '^#' | sed 's/^Types:.*/Types: deb-src/'
    echo
done | $sudo tee "$sources.tmp" >/dev/null
if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb\s' /etc/apt/sources.list | sed 's/^deb\s/deb-src /' |
        $sudo tee /etc/apt/sources.list.d/ciku-deb-src.list >/dev/null || true
fi
$sudo mv "$sources.tmp" "$sources"
$sudo apt-get update -qq
