#!/usr/bin/env bash
# Builds SQLite, zlib and minizip for the mingw-w64 cross compiler from Debian's source packages, once per machine.
#
# The Anki package needs SQLite (its database) and minizip with zlib (its
# zip). Debian has them for Linux only; this builds them as static libraries
# from the same source packages, at the versions of the host's
# libsqlite3-dev, zlib1g-dev and libminizip-dev, and installs them into a
# cache folder outside the checkout:
#
#   ${CIKU_CACHE_DIR:-~/.cache/ciku}/libraries-mingw-w64-static-KEY
#
# with include/, lib/ and licenses/. KEY is made from the versions, the
# patches, the compile options and the compiler's version, so a changed
# option builds anew and an unchanged one is found again at once. The link
# `libraries-windows` beside it points at the last finished build;
# cmake/third_party.cmake finds the libraries through it.
#
# Only Debian packages by name: apt-get fetches the source packages.
set -euo pipefail
project_dir="$(cd "$(dirname "$0")/.." && pwd)"

source "$project_dir/scripts/cross-build-cache.sh"
source "$project_dir/scripts/library-sources.sh"

bash "$project_dir/scripts/install-dependencies.sh" core windows

triplet=x86_64-w64-mingw32
cc="$triplet-gcc-posix"
ar="$triplet-ar"
compiler_version="$($cc -dumpfullversion)"
# Sections per function, so that the programs' --gc-sections drops what
# they do not call.
cflags=(-O2 -ffunction-sections -fdata-sections)
# Debian's libminizip: ioapi, mztools, unzip and zip, and on Windows the
# Win32 file functions too (wide-character file names).
minizip_sources=(ioapi.c mztools.c unzip.c zip.c iowin32.c)

cache_place libraries libraries-windows "$sqlite_version" "$zlib_version" "$minizip_version" "$compiler_version" \
    "${sqlite_patches[@]}" "${cflags[@]}" "${sqlite_options[@]}" "${minizip_sources[@]}"
exit_if_built licenses/VERSIONS.txt "SQLite, zlib and minizip for Windows (static, mingw-w64) are already built"

echo "Building SQLite, zlib and minizip for the Windows cross compiler, once for this machine"
started=$(date +%s)

work="$cache_dir/libraries-build-$key"
# Built into the work folder, moved to its place once complete.
install="$work/install"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$install/include/minizip" "$install/lib" "$install/licenses"
cd "$work"
log="$work/build.log"
failed() { tail -30 "$log"; echo "$1 failed; see $log" >&2; exit 1; }
fetch_library_sources

echo "Building zlib"
(cd "$zlib_src" &&
    CHOST="$triplet" CC="$cc" AR="$ar" CFLAGS="${cflags[*]}" ./configure --static &&
    make -j"$jobs" libz.a) >>"$log" 2>&1 || failed "zlib's build"
cp "$zlib_src"/{zlib.h,zconf.h} "$install/include/"
cp "$zlib_src/libz.a" "$install/lib/"

echo "Building minizip"
(cd "$minizip_src" &&
    for f in "${minizip_sources[@]}"; do
        "$cc" "${cflags[@]}" -I"$install/include" -c "$f" -o "${f%.c}.o" || exit 1
    done &&
    "$ar" rcs libminizip.a "${minizip_sources[@]/%.c/.o}") >>"$log" 2>&1 || failed "minizip's build"
cp "$minizip_src"/{crypt.h,ioapi.h,iowin32.h,mztools.h,unzip.h,zip.h} "$install/include/minizip/"
cp "$minizip_src/libminizip.a" "$install/lib/"

echo "Building SQLite"
(cd "$sqlite_build" &&
    "$cc" "${cflags[@]}" "${sqlite_options[@]}" -c sqlite3.c -o sqlite3.o &&
    "$ar" rcs libsqlite3.a sqlite3.o) >>"$log" 2>&1 || failed "SQLite's build"
cp "$work/sqlite3/build/sqlite3.h" "$install/include/"
cp "$work/sqlite3/build/libsqlite3.a" "$install/lib/"

install_library_licenses "$install" build-windows-libraries.sh

chmod -R u+w,go-w,a+rX "$install"
mv "$install" "$prefix"
cache_finished
echo "SQLite, zlib and minizip for Windows installed in $prefix ($(du -sh "$prefix" | cut -f1)," \
    "$(( $(date +%s) - started )) s)"
