#!/usr/bin/env bash
# Builds Qt for the mingw-w64 cross compiler from Debian's source package, once per machine.
#
# Builds a static Qt 6 (qtbase only) for the mingw-w64 cross compiler from
# Debian's own qt6-base source package, once per machine, and installs it into
# a cache folder outside the checkout:
#
#   ${CIKU_CACHE_DIR:-~/.cache/ciku}/qt-VERSION-mingw-w64-static-KEY
#
# KEY is made from the Qt version, the configure options, the patches and the
# compiler version, so a changed option builds anew and an unchanged one is
# found again in seconds. The link `qt-windows` beside it points at the last
# finished build; cmake/mingw-w64-x86_64.cmake finds Qt through it.
#
# Only Debian packages by name: apt-get fetches the source package (a
# deb-src entry for the archive apt already uses is added when missing).
set -euo pipefail
project_dir="$(cd "$(dirname "$0")/.." && pwd)"

source "$project_dir/scripts/cross-build-cache.sh"

bash "$project_dir/scripts/install-dependencies.sh" core wizard windows

qt_version="$(dpkg-query -W -f='${Version}' qt6-base-dev)"   # e.g. 6.4.2+dfsg-10
qt_upstream="${qt_version%%+*}"
triplet=x86_64-w64-mingw32
compiler_version="$($triplet-g++-posix -dumpfullversion)"

# The wizard needs Core, Gui, Widgets and Test, the windows and offscreen
# platform plugins and the windowsvista style; everything else is off.
# tabletevent: Debian's repacked source has no src/3rdparty/wintab.
# direct2d stays on: with it off, 6.4.2's windows plugin still refers to the
# DirectWrite font database and the program fails to link.
# Debian's security patches are applied; cross.patch (forces androiddeployqt
# on) and the packaging-only patches are not.
patches=(cve-2023-24607.patch cve-2023-32762.diff cve-2023-32763.diff cve-2023-33285.diff)
options=(
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=OFF
    -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF
    -DQT_GENERATE_SBOM=OFF
    -DFEATURE_network=OFF
    -DFEATURE_sql=OFF
    -DFEATURE_dbus=OFF
    -DFEATURE_opengl=OFF
    -DINPUT_opengl=no
    -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF
    -DFEATURE_xml=OFF
    -DFEATURE_icu=OFF
    -DFEATURE_fontconfig=OFF
    -DFEATURE_vulkan=OFF
    -DFEATURE_zstd=OFF
    -DFEATURE_tabletevent=OFF
    -DFEATURE_direct2d=ON
    -DFEATURE_system_zlib=OFF
    -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_freetype=OFF
    -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_libpng=OFF
    -DFEATURE_system_jpeg=OFF
    -DFEATURE_system_doubleconversion=OFF
)
cache_place "qt-$qt_upstream" qt-windows "$qt_version" "$compiler_version" "${patches[@]}" "${options[@]}"
exit_if_built lib/cmake/Qt6/Qt6Config.cmake "Qt $qt_upstream for Windows (static, mingw-w64) is already built"

echo "Building Qt $qt_upstream for the Windows cross compiler, once for this machine:"
echo "  about 20 minutes on 2 idle cores; later runs find it in $prefix"
started=$(date +%s)

# The source package comes from the archive apt already uses.
bash "$project_dir/scripts/add-deb-src.sh" qt6-base

work="$cache_dir/qt-build-$key"
rm -rf "$work"
mkdir -p "$work"
cd "$work"
echo "Fetching the qt6-base source package ($qt_version)"
apt-get source --download-only "qt6-base=$qt_version" >/dev/null 2>&1 ||
    apt-get source --download-only qt6-base >/dev/null
tar xf qt6-base_*.orig.tar.xz
tar xf qt6-base_*.debian.tar.xz
src="$(ls -d qtbase-everywhere-src-*)"
for patch in "${patches[@]}"; do
    patch -d "$src" -p1 --quiet < "debian/patches/$patch"
done

echo "Configuring (log: $work/build.log)"
cmake -S "$src" -B build -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$project_dir/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCIKU_FIND_WINDOWS_QT=OFF \
    "${options[@]}" >"$work/build.log" 2>&1 ||
    { tail -40 "$work/build.log"; echo "Qt's configure failed; see $work/build.log" >&2; exit 1; }

echo "Building (progress in per cent)"
# One line per percent from ninja's own counter.
NINJA_STATUS='[%p] ' cmake --build build --parallel "$jobs" 2>&1 | tee -a "$work/build.log" |
    awk 'match($0, /^\[ *[0-9]+%\]/) { p = substr($0, RSTART + 1, RLENGTH - 2);
         if (p != last) { print "  Qt build " p; fflush(); last = p } }'
[ "${PIPESTATUS[0]}" -eq 0 ] ||
    { tail -40 "$work/build.log"; echo "Qt's build failed; see $work/build.log" >&2; exit 1; }

cmake --install build >>"$work/build.log" 2>&1
# The licence texts of Qt and of the libraries it bundles, which ship with
# the programs linked against it.
mkdir -p "$prefix/licenses"
cp "$src/LICENSES/"*.txt "$prefix/licenses/"
rm -f "$prefix/licenses/LicenseRef-Qt-Commercial.txt"
(cd "$src/src" && find 3rdparty -maxdepth 2 \( -iname 'LICEN[CS]E*' -o -iname 'COPYING*' -o -name FTL.TXT \
    -o -name qt_attribution.json \) -exec cp --parents {} "$prefix/licenses/" \;)
cache_finished
echo "Qt $qt_upstream for Windows installed in $prefix ($(du -sh "$prefix" | cut -f1)," \
    "$(( ($(date +%s) - started) / 60 )) minutes)"
