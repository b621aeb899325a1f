#!/usr/bin/env bash
# Installs, through apt-get, the Debian packages the build and tests need and
# that are not on the machine yet. Usage: install-dependencies.sh [GROUP...]
# Groups: core (default), wizard, windows, screenshots, bench.
set -euo pipefail

packages_for() {
    case "$1" in
        core) echo "cmake ninja-build g++ clang libgtest-dev googletest libbenchmark-dev time acl" ;;
        wizard) echo "qt6-base-dev xvfb xauth fonts-wqy-zenhei" ;;
        windows) echo "g++-mingw-w64-x86-64-posix wine64 googletest" ;;
        bench) echo "hyperfine time" ;;
        screenshots) echo "xvfb xauth imagemagick xdotool openbox fonts-wqy-zenhei" ;;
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
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
