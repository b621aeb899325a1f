# Sourced by every script that runs Windows programs under Wine: the one place Wine is set up.
#
# Wine stays quiet (WINEDEBUG=-all) and never offers to install .NET or a
# browser engine into a new prefix (mscoree and mshtml off). $wine and
# $wineserver are the commands; the caller chooses the prefix (WINEPREFIX),
# a folder of its own that the first program run in it sets up.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver64 || command -v wineserver || echo /usr/lib/wine/wineserver64)
