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
# the link `libraries-windows` there; for the web page's core (emscripten),
# scripts/build-web-libraries.sh, through the link `libraries-web`.

if(CMAKE_CROSSCOMPILING AND (WIN32 OR EMSCRIPTEN))
    if(EMSCRIPTEN)
        # The page's core: scripts/build-web-libraries.sh builds them with emcc.
        set(_ciku_link libraries-web)
        set(_ciku_script build-web-libraries.sh)
        set(_ciku_dir_variable CIKU_WEB_LIBRARIES_DIR)
        if(NOT CIKU_CACHE_DIR)
            if(DEFINED ENV{CIKU_CACHE_DIR})
                set(CIKU_CACHE_DIR "$ENV{CIKU_CACHE_DIR}")
            elseif(DEFINED ENV{XDG_CACHE_HOME})
                set(CIKU_CACHE_DIR "$ENV{XDG_CACHE_HOME}/ciku")
            else()
                set(CIKU_CACHE_DIR "$ENV{HOME}/.cache/ciku")
            endif()
        endif()
    else()
        set(_ciku_link libraries-windows)
        set(_ciku_script build-windows-libraries.sh)
        set(_ciku_dir_variable CIKU_WINDOWS_LIBRARIES_DIR)
    endif()
    if(NOT ${_ciku_dir_variable})
        # CIKU_CACHE_DIR: the cache folder the toolchain file found Qt in.
        set(${_ciku_dir_variable} "${CIKU_CACHE_DIR}/${_ciku_link}")
        if(EXISTS "${${_ciku_dir_variable}}")
            file(REAL_PATH "${${_ciku_dir_variable}}" ${_ciku_dir_variable})
        endif()
    endif()
    set(_ciku_libraries "${${_ciku_dir_variable}}")
    set(_ciku_lib "${_ciku_libraries}/lib")
    set(_ciku_include "${_ciku_libraries}/include")
    set(_ciku_missing "")
    foreach(_ciku_file IN ITEMS lib/libsqlite3.a lib/libminizip.a lib/libz.a include/sqlite3.h include/minizip/zip.h)
        if(NOT EXISTS "${_ciku_libraries}/${_ciku_file}")
            set(_ciku_missing "${_ciku_libraries}/${_ciku_file}")
        endif()
    endforeach()
    if(_ciku_missing)
        message(FATAL_ERROR "No SQLite, zlib and minizip for this cross compiler "
            "(${_ciku_missing} is missing): run scripts/${_ciku_script} once")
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
