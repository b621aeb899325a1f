#!/usr/bin/env bash
# Builds SQLite, zlib and minizip for emscripten (the web page's core) from Debian's source packages, once per machine.
#
# The page converts with the same core as the programs, compiled to
# WebAssembly; its Anki package needs SQLite and minizip with zlib, built
# here with emcc from the same source packages, versions and patches as the
# Windows libraries (scripts/library-sources.sh; emscripten's own "ports"
# would download them), into the cache the cross builds share:
#
#   ${CIKU_CACHE_DIR:-~/.cache/ciku}/libraries-emscripten-KEY
#
# with include/, lib/ and licenses/, under the same lock as the other cross
# builds. The link `libraries-web` beside it points at the last finished
# build; cmake/third_party.cmake finds the libraries through it.
set -euo pipefail
project_dir="$(cd "$(dirname "$0")/.." && pwd)"

source "$project_dir/scripts/cross-build-cache.sh"
source "$project_dir/scripts/library-sources.sh"
source "$project_dir/scripts/emscripten-env.sh"

bash "$project_dir/scripts/install-dependencies.sh" core web

cc=emcc
ar=emar
compiler_version="$(emcc --version | sed -n 1p)"  # sed reads it all: emcc fails on a closed pipe
cflags=(-O2)
# What zlib's configure would find; no configure script is run for the web
# (zlib's would look for a shared library build).
zlib_options=(-DHAVE_UNISTD_H -DHAVE_STDARG_H)
# Debian's libminizip without the Win32 file functions.
minizip_sources=(ioapi.c mztools.c unzip.c zip.c)

cache_target=emscripten
cache_place libraries libraries-web "$sqlite_version" "$zlib_version" "$minizip_version" "$compiler_version" \
    "${sqlite_patches[@]}" "${cflags[@]}" "${zlib_options[@]}" "${sqlite_options[@]}" "${minizip_sources[@]}"
exit_if_built licenses/VERSIONS.txt "SQLite, zlib and minizip for the web (emscripten) are already built"

echo "Building SQLite, zlib and minizip for emscripten, once for this machine"
started=$(date +%s)

work="$cache_dir/libraries-web-build-$key"
# Built into the work folder, moved to its place once complete.
install="$work/install"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$install/include/minizip" "$install/lib"
cd "$work"
log="$work/build.log"
failed() { tail -30 "$log"; echo "$1 failed; see $log" >&2; exit 1; }
fetch_library_sources

# Each library's C files compiled and archived.
echo "Building zlib"
zlib_sources=(adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c gzwrite.c infback.c inffast.c
    inflate.c inftrees.c trees.c uncompr.c zutil.c)
(cd "$zlib_src" &&
    for f in "${zlib_sources[@]}"; do "$cc" "${cflags[@]}" "${zlib_options[@]}" -c "$f" -o "${f%.c}.o" || exit 1; done &&
    "$ar" rcs libz.a "${zlib_sources[@]/%.c/.o}") >>"$log" 2>&1 || failed "zlib's build"
cp "$zlib_src"/{zlib.h,zconf.h} "$install/include/"
cp "$zlib_src/libz.a" "$install/lib/"

echo "Building minizip"
(cd "$minizip_src" &&
    for f in "${minizip_sources[@]}"; do
        "$cc" "${cflags[@]}" -I"$install/include" -c "$f" -o "${f%.c}.o" || exit 1
    done &&
    "$ar" rcs libminizip.a "${minizip_sources[@]/%.c/.o}") >>"$log" 2>&1 || failed "minizip's build"
cp "$minizip_src"/{crypt.h,ioapi.h,mztools.h,unzip.h,zip.h} "$install/include/minizip/"
cp "$minizip_src/libminizip.a" "$install/lib/"

echo "Building SQLite"
(cd "$sqlite_build" &&
    "$cc" "${cflags[@]}" "${sqlite_options[@]}" -c sqlite3.c -o sqlite3.o &&
    "$ar" rcs libsqlite3.a sqlite3.o) >>"$log" 2>&1 || failed "SQLite's build"
cp "$sqlite_build/sqlite3.h" "$install/include/"
cp "$sqlite_build/libsqlite3.a" "$install/lib/"

install_library_licenses "$install" build-web-libraries.sh

chmod -R u+w,go-w,a+rX "$install"
mv "$install" "$prefix"
cache_finished
echo "SQLite, zlib and minizip for the web installed in $prefix ($(du -sh "$prefix" | cut -f1)," \
    "$(( $(date +%s) - started )) s)"
