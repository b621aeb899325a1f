#!/usr/bin/env bash
# The longest functions of the product code (conversion/, signals/, cli/,
# wizard/), from the first line to the last, the longest first: where a
# newcomer's reading is hardest. Needs universal-ctags.
# Usage: scripts/longest-functions.sh [COUNT]   (default 15)
set -euo pipefail
cd "$(dirname "$0")/.."
command -v ctags >/dev/null || { echo "needs ctags: apt-get install universal-ctags" >&2; exit 1; }
git ls-files conversion signals cli wizard | grep -E '\.(cpp|h)$' |
    xargs ctags -x --_xformat='%{line} %{end} %{input} %{scope}::%{name}' --kinds-c++=f --language-force=c++ |
    awk '$2 != "" && $2 != "-" { print $2 - $1 + 1, $3 ":" $1, $4 }' | sort -rn | head -n "${1:-15}"
