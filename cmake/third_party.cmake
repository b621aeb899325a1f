# The libraries that write the Anki package: SQLite for its database and
# minizip (from zlib's sources) for its zip.
#
#   ciku::sqlite3    #include <sqlite3.h>
#   ciku::minizip    #include <zip.h> (and <unzip.h>); brings zlib with it
#
# On Linux they are Debian's shared libraries (libsqlite3-dev,
# libminizip-dev), found through pkg-config. For the Windows cross build they
# are static libraries that scripts/build-windows-libraries.sh builds once per
# machine from Debian's source packages into the cache folder, found through
# the link `libraries-windows` there.

if(WIN32 AND CMAKE_CROSSCOMPILING)
    if(NOT CIKU_WINDOWS_LIBRARIES_DIR)
        # CIKU_CACHE_DIR: the cache folder the toolchain file found Qt in.
        set(CIKU_WINDOWS_LIBRARIES_DIR "${CIKU_CACHE_DIR}/libraries-windows")
        if(EXISTS "${CIKU_WINDOWS_LIBRARIES_DIR}")
            file(REAL_PATH "${CIKU_WINDOWS_LIBRARIES_DIR}" CIKU_WINDOWS_LIBRARIES_DIR)
        endif()
    endif()
    set(_ciku_lib "${CIKU_WINDOWS_LIBRARIES_DIR}/lib")
    set(_ciku_include "${CIKU_WINDOWS_LIBRARIES_DIR}/include")
    set(_ciku_missing "")
    foreach(_ciku_file IN ITEMS lib/libsqlite3.a lib/libminizip.a lib/libz.a include/sqlite3.h include/minizip/zip.h)
        if(NOT EXISTS "${CIKU_WINDOWS_LIBRARIES_DIR}/${_ciku_file}")
            set(_ciku_missing "${CIKU_WINDOWS_LIBRARIES_DIR}/${_ciku_file}")
        endif()
    endforeach()
    if(_ciku_missing)
        message(FATAL_ERROR "No SQLite, zlib and minizip for the Windows cross compiler "
            "(${_ciku_missing} is missing): run scripts/build-windows-libraries.sh once")
    endif()

    add_library(ciku::zlib STATIC IMPORTED GLOBAL)
    set_target_properties(ciku::zlib PROPERTIES
        IMPORTED_LOCATION "${_ciku_lib}/libz.a"
        INTERFACE_INCLUDE_DIRECTORIES "${_ciku_include}")

    add_library(ciku::sqlite3 STATIC IMPORTED GLOBAL)
    set_target_properties(ciku::sqlite3 PROPERTIES
        IMPORTED_LOCATION "${_ciku_lib}/libsqlite3.a"
        INTERFACE_INCLUDE_DIRECTORIES "${_ciku_include}")

    add_library(ciku::minizip STATIC IMPORTED GLOBAL)
    set_target_properties(ciku::minizip PROPERTIES
        IMPORTED_LOCATION "${_ciku_lib}/libminizip.a"
        # As Debian's minizip.pc does: the headers by their own names.
        INTERFACE_INCLUDE_DIRECTORIES "${_ciku_include}/minizip;${_ciku_include}"
        INTERFACE_LINK_LIBRARIES ciku::zlib)
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(CIKU_SQLITE3 REQUIRED IMPORTED_TARGET GLOBAL sqlite3)
    pkg_check_modules(CIKU_MINIZIP REQUIRED IMPORTED_TARGET GLOBAL minizip)
    add_library(ciku::sqlite3 ALIAS PkgConfig::CIKU_SQLITE3)
    add_library(ciku::minizip ALIAS PkgConfig::CIKU_MINIZIP)
endif()
