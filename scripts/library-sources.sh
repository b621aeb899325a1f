# Sourced by the scripts that build SQLite, zlib and minizip for a cross compiler (Windows, the web): their sources.
#
# The versions of the host's libsqlite3-dev, zlib1g-dev and libminizip-dev,
# so that every system runs the same library code; Debian's fixes to SQLite;
# SQLite's compile options; and fetch_library_sources, which brings the three
# source packages into the work folder with Debian's patches applied and
# SQLite's single source file made. Only Debian packages by name: apt-get
# fetches the source packages.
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

# fetch_library_sources: in the current folder (the build's work folder,
# with $log its log and `failed MESSAGE` its way to stop), fetches the three
# source packages and sets $zlib_src (zlib's configured-for-nothing tree),
# $minizip_src (patched) and $sqlite_build (a folder holding the patched
# SQLite's sqlite3.c and sqlite3.h, made by tclsh on the host).
fetch_library_sources() {
    bash "$project_dir/scripts/add-deb-src.sh" sqlite3
    fetch_source_package zlib "$zlib_version"
    fetch_source_package minizip "$minizip_version"
    fetch_source_package sqlite3 "$sqlite_version"
    zlib_src="$(ls -d "$PWD"/zlib/zlib-*/)"

    minizip_src="$PWD/minizip/minizip"
    local patch
    while read -r patch; do
        [ -n "$patch" ] && { patch -d "$minizip_src" -p1 --quiet <"$PWD/minizip/debian/patches/$patch" >>"$log" 2>&1 ||
            failed "minizip's patch $patch"; }
    done <"$PWD/minizip/debian/patches/series"

    echo "Making SQLite's single source file (tclsh, on the host)"
    local sqlite_src
    sqlite_src="$(ls -d "$PWD"/sqlite3/sqlite3-*/)"
    for patch in "${sqlite_patches[@]}"; do
        patch -d "$sqlite_src" -p1 --quiet <"$PWD/sqlite3/debian/patches/$patch" >>"$log" 2>&1 ||
            failed "SQLite's patch $patch"
    done
    sqlite_build="$PWD/sqlite3/build"
    mkdir "$sqlite_build"
    (cd "$sqlite_build" &&
        "$sqlite_src/configure" --disable-tcl --disable-readline &&
        make -j"$jobs" sqlite3.c sqlite3.h) >>"$log" 2>&1 || failed "SQLite's single source file"
}

# fetch_source_package NAME VERSION: the installed version's source, else
# the archive's current one, unpacked into the folder NAME.
fetch_source_package() {
    echo "Fetching the $1 source package ($2)"
    mkdir "$1" && (cd "$1" &&
        { apt-get source --download-only "$1=$2" >>"$log" 2>&1 ||
          apt-get source --download-only "$1" >>"$log" 2>&1; } &&
        for f in *.orig.tar.* *.debian.tar.*; do tar xf "$f"; done) ||
        failed "Fetching $1"
}

# install_library_licenses INSTALL SCRIPT: the licence texts, which ship
# with what is linked against the libraries: Debian's record of each
# (SQLite is in the public domain; zlib and minizip are under the zlib
# licence), zlib's own, and the versions, built by SCRIPT.
install_library_licenses() {
    mkdir -p "$1/licenses"/{sqlite,zlib,minizip}
    cp "$PWD/sqlite3/debian/copyright" "$1/licenses/sqlite/copyright.txt"
    cp "$PWD/zlib/debian/copyright" "$1/licenses/zlib/copyright.txt"
    cp "$zlib_src/LICENSE" "$1/licenses/zlib/LICENSE.txt"
    cp "$PWD/minizip/debian/copyright" "$1/licenses/minizip/copyright.txt"
    printf '%s\n' "SQLite $sqlite_version, zlib $zlib_version, minizip $minizip_version" \
        "(Debian source packages sqlite3, zlib, minizip), built by scripts/$2" \
        >"$1/licenses/VERSIONS.txt"
}
