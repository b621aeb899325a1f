#!/usr/bin/env bash
# The web page against gds2emc in one run, and the page's size.
#
# Builds the page and gds2emc, makes sample libraries of 20,000 and
# 1,000,000 records, and prints for each the time from 生成 to the download
# and the peak memory, page (Debian's Chromium, all its processes summed)
# and native side by side (bench/web/page_bench.js); 20,000 records in every
# format, the median of 5 rounds, 1,000,000 in .emc and .apkg, one round.
# Then the site's files gzip'd.
# Usage: bench/benchmark-web.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build-web.sh >/dev/null
cmake --build --preset default --target gds2emc make-sample-library >/dev/null
(cd tests/web && npm ci --no-audit --no-fund --silent)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
build/tests/support/make-sample-library "$work/small.gds" 20000
build/tests/support/make-sample-library "$work/large.gds" 1000000

env -u NODE_OPTIONS node bench/web/page_bench.js build-web/site build/cli/gds2emc \
    "$work/small.gds:emc:5" "$work/small.gds:apkg:5" "$work/small.gds:anki:5" "$work/small.gds:words:5" \
    "$work/small.gds:tsv:5" "$work/large.gds:emc" "$work/large.gds:apkg"

echo
echo "The page's files, gzip -9:"
total=0
for file in build-web/site/*; do
    size=$(gzip -9c "$file" | wc -c)
    total=$((total + size))
    printf '  %-12s %8d bytes (%d raw)\n' "$(basename "$file")" "$size" "$(stat -c %s "$file")"
done
printf '  %-12s %8d bytes\n' total "$total"
