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

bash "$project_dir/scripts/install-dependencies.sh" core windows

triplet=x86_64-w64-mingw32
cc="$triplet-gcc-posix"
ar="$triplet-ar"
compiler_version="$($cc -dumpfullversion)"
# The Linux build's versions, so that both systems run the same library code.
sqlite_version="$(dpkg-query -W -f='${Version}' libsqlite3-dev)"
zlib_version="$(dpkg-query -W -f='${Version}' zlib1g-dev)"
minizip_version="$(dpkg-query -W -f='${Version}' libminizip-dev)"

# Debian's fixes to SQLite's code; the rest of its patches are about
# Debian's own build (shared library, lemon, configure).
sqlite_patches=(
    41-fix_a_bug_in_the_NOT_NULL-IS_NULL_optimization.patch
    42-CVE-2025-6965.patch
    0001-Fix-a-buffer-overread-in-the-sessions-extension-that.patch
    0002-Avoid-a-stack-overflow-that-could-be-caused-by-a-rec.patch
    0003-Fix-a-technically-undefined-signed-integer-overflow-.patch
)
# Sections per function, so that the programs' --gc-sections drops what
# they do not call.
cflags=(-O2 -ffunction-sections -fdata-sections)
# Serialized, as Debian's library is, so that code tested on Linux behaves
# the same here; Debian's SECURE_DELETE and LIKE_DOESNT_MATCH_BLOBS for the
# same reason. A program has no business loading extensions (DLLs), and
# keeps no memory statistics, shared cache or deprecated calls.
sqlite_options=(
    -DSQLITE_THREADSAFE=1
    -DSQLITE_SECURE_DELETE
    -DSQLITE_LIKE_DOESNT_MATCH_BLOBS
    -DSQLITE_OMIT_LOAD_EXTENSION
    -DSQLITE_DEFAULT_MEMSTATUS=0
    -DSQLITE_OMIT_SHARED_CACHE
    -DSQLITE_OMIT_DEPRECATED
)
# Debian's libminizip: ioapi, mztools, unzip and zip, and on Windows the
# Win32 file functions too (wide-character file names).
minizip_sources=(ioapi.c mztools.c unzip.c zip.c iowin32.c)

cache_place libraries libraries-windows "$sqlite_version" "$zlib_version" "$minizip_version" "$compiler_version" \
    "${sqlite_patches[@]}" "${cflags[@]}" "${sqlite_options[@]}" "${minizip_sources[@]}"
exit_if_built licenses/VERSIONS.txt "SQLite, zlib and minizip for Windows (static, mingw-w64) are already built"

echo "Building SQLite, zlib and minizip for the Windows cross compiler, once for this machine"
started=$(date +%s)
bash "$project_dir/scripts/add-deb-src.sh" sqlite3

work="$cache_dir/libraries-build-$key"
# Built into the work folder, moved to its place once complete.
install="$work/install"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$install/include/minizip" "$install/lib" "$install/licenses"
cd "$work"
log="$work/build.log"
failed() { tail -30 "$log"; echo "$1 failed; see $log" >&2; exit 1; }

# The installed version's source, else the archive's current one.
fetch() {
    echo "Fetching the $1 source package ($2)"
    mkdir "$1" && (cd "$1" &&
        { apt-get source --download-only "$1=$2" >>"$log" 2>&1 ||
          apt-get source --download-only "$1" >>"$log" 2>&1; } &&
        for f in *.orig.tar.* *.debian.tar.*; do tar xf "$f"; done) ||
        failed "Fetching $1"
}

fetch zlib "$zlib_version"
fetch minizip "$minizip_version"
fetch sqlite3 "$sqlite_version"

echo "Building zlib"
zlib_src="$(ls -d "$work"/zlib/zlib-*/)"
(cd "$zlib_src" &&
    CHOST="$triplet" CC="$cc" AR="$ar" CFLAGS="${cflags[*]}" ./configure --static &&
    make -j"$jobs" libz.a) >>"$log" 2>&1 || failed "zlib's build"
cp "$zlib_src"/{zlib.h,zconf.h} "$install/include/"
cp "$zlib_src/libz.a" "$install/lib/"

echo "Building minizip"
minizip_src="$work/minizip/minizip"
while read -r patch; do
    [ -n "$patch" ] && { patch -d "$minizip_src" -p1 --quiet <"$work/minizip/debian/patches/$patch" >>"$log" 2>&1 ||
        failed "minizip's patch $patch"; }
done <"$work/minizip/debian/patches/series"
(cd "$minizip_src" &&
    for f in "${minizip_sources[@]}"; do
        "$cc" "${cflags[@]}" -I"$install/include" -c "$f" -o "${f%.c}.o" || exit 1
    done &&
    "$ar" rcs libminizip.a "${minizip_sources[@]/%.c/.o}") >>"$log" 2>&1 || failed "minizip's build"
cp "$minizip_src"/{crypt.h,ioapi.h,iowin32.h,mztools.h,unzip.h,zip.h} "$install/include/minizip/"
cp "$minizip_src/libminizip.a" "$install/lib/"

echo "Building SQLite (its single source file is made by tclsh on the host)"
sqlite_src="$(ls -d "$work"/sqlite3/sqlite3-*/)"
for patch in "${sqlite_patches[@]}"; do
    patch -d "$sqlite_src" -p1 --quiet <"$work/sqlite3/debian/patches/$patch" >>"$log" 2>&1 ||
        failed "SQLite's patch $patch"
done
mkdir "$work/sqlite3/build"
(cd "$work/sqlite3/build" &&
    "$sqlite_src/configure" --disable-tcl --disable-readline &&
    make -j"$jobs" sqlite3.c sqlite3.h &&
    "$cc" "${cflags[@]}" "${sqlite_options[@]}" -c sqlite3.c -o sqlite3.o &&
    "$ar" rcs libsqlite3.a sqlite3.o) >>"$log" 2>&1 || failed "SQLite's build"
cp "$work/sqlite3/build/sqlite3.h" "$install/include/"
cp "$work/sqlite3/build/libsqlite3.a" "$install/lib/"

# The licence texts, which ship with the programs linked against them:
# Debian's record of each (SQLite is in the public domain; zlib and minizip
# are under the zlib licence), and zlib's own.
mkdir -p "$install/licenses"/{sqlite,zlib,minizip}
cp "$work/sqlite3/debian/copyright" "$install/licenses/sqlite/copyright.txt"
cp "$work/zlib/debian/copyright" "$install/licenses/zlib/copyright.txt"
cp "$zlib_src/LICENSE" "$install/licenses/zlib/LICENSE.txt"
cp "$work/minizip/debian/copyright" "$install/licenses/minizip/copyright.txt"
printf '%s\n' "SQLite $sqlite_version, zlib $zlib_version, minizip $minizip_version" \
    "(Debian source packages sqlite3, zlib, minizip), built by scripts/build-windows-libraries.sh" \
    >"$install/licenses/VERSIONS.txt"

chmod -R u+w,go-w,a+rX "$install"
mv "$install" "$prefix"
cache_finished
echo "SQLite, zlib and minizip for Windows installed in $prefix ($(du -sh "$prefix" | cut -f1)," \
    "$(( $(date +%s) - started )) s)"
