#!/usr/bin/env bash
# Installs the missing Debian packages of the named groups with apt-get.
#
# Installs, through apt-get, the Debian packages the build and tests need and
# that are not on the machine yet. Usage: install-dependencies.sh [GROUP...]
# Groups: core (default), wizard, trainers, windows, web, screenshots, package, preview-bench, screen-reader, bench, stress.
set -euo pipefail

packages_for() {
    case "$1" in
        core) echo "cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev googletest libbenchmark-dev time acl
                    pkgconf libsqlite3-dev libminizip-dev zlib1g-dev" ;;
        # The AT-SPI bus, its Python client and a D-Bus session for the screen reader tests.
        wizard) echo "qt6-base-dev qt6-translations-l10n xvfb xauth fonts-wqy-zenhei fonts-freefont-ttf
                      openbox xdotool x11-utils at-spi2-core python3-pyatspi dbus-daemon dbus-bin dbus-x11 x11-apps" ;;
        # tcl, make, patch, bzip2, xz-utils: SQLite, zlib and minizip from their source packages.
        windows) echo "g++-mingw-w64-x86-64-posix wine64 locales googletest dpkg-dev qt6-base-dev qt6-translations-l10n icoutils nsis zip unzip fonts-dejavu-core fonts-wqy-zenhei fonts-wqy-microhei fonts-freefont-ttf
                       tcl make patch bzip2 xz-utils" ;;
        # emscripten for the page's core; the same source-package tools as for
        # Windows; Debian's Chromium for the page's test.
        web) echo "emscripten tcl make patch bzip2 xz-utils dpkg-dev chromium gzip" ;;
        screenshots) echo "xvfb xauth imagemagick xdotool xclip x11-utils x11-apps openbox fonts-wqy-zenhei fonts-freefont-ttf
                           fonts-noto-cjk" ;;
        # The package's recommendations too, so that installing it adds nothing else.
        package) echo "dpkg-dev file gzip lintian man-db appstream desktop-file-utils shared-mime-info
                       hicolor-icon-theme xdg-utils" ;;
        preview-bench) echo "xvfb xauth xdotool x11-utils x11-apps imagemagick xclip openbox fonts-wqy-zenhei libx11-dev libxdamage-dev" ;;
        bench) echo "hyperfine time sqlite3 zip unzip" ;;
        # A trainer that imports Anki packages and tables, driven headless by a test.
        trainers) echo "mnemosyne" ;;
        # Orca, the screen reader whose words bench/wizard/orca-page4.sh times.
        screen-reader) echo "orca" ;;
        stress) echo "stress-ng" ;;
        *) echo "unknown package group: $1" >&2; exit 2 ;;
    esac
}

groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(core)

missing=()
for group in "${groups[@]}"; do
    for package in $(packages_for "$group"); do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
done
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Wine takes its language from the locale: the Windows checks run in a
# Chinese one, as the program's users do, which Debian builds on request.
if [[ " ${groups[*]} " == *" windows "* ]] && ! locale -a | grep -qix 'zh_CN.utf-\?8'; then
    echo "Building the locale zh_CN.UTF-8"
    $sudo localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
