# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model).
# Test programs run under Wine, in a Wine prefix inside the build folder so
# that no home-folder prefix is needed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CIKU_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CIKU_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CIKU_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${CIKU_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${CIKU_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static C, C++ and thread runtimes: the programs run on a bare Windows
# without the compiler's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(CIKU_WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/lib64/wine NO_CMAKE_FIND_ROOT_PATH)
if(CIKU_WINE)
    # Wine set up as every script sets it up (tests/wine/wine.sh).
    set(CMAKE_CROSSCOMPILING_EMULATOR
        bash ${CMAKE_CURRENT_LIST_DIR}/../tests/wine/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
endif()

# Qt for this cross compiler, built once by scripts/build-qt-windows.sh into
# a cache folder outside the checkout; the tools (moc, uic, rcc) are the host
# Qt's of the same version.
if(NOT DEFINED CIKU_FIND_WINDOWS_QT OR CIKU_FIND_WINDOWS_QT)
    if(DEFINED ENV{CIKU_CACHE_DIR})
        set(CIKU_CACHE_DIR "$ENV{CIKU_CACHE_DIR}")
    elseif(DEFINED ENV{XDG_CACHE_HOME})
        set(CIKU_CACHE_DIR "$ENV{XDG_CACHE_HOME}/ciku")
    else()
        set(CIKU_CACHE_DIR "$ENV{HOME}/.cache/ciku")
    endif()
    if(EXISTS "${CIKU_CACHE_DIR}/qt-windows/lib/cmake/Qt6/Qt6Config.cmake")
        file(REAL_PATH "${CIKU_CACHE_DIR}/qt-windows" CIKU_WINDOWS_QT_DIR)
        list(APPEND CMAKE_FIND_ROOT_PATH "${CIKU_WINDOWS_QT_DIR}")
        list(APPEND CMAKE_PREFIX_PATH "${CIKU_WINDOWS_QT_DIR}")
        set(QT_HOST_PATH /usr)
        set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
    endif()
endif()
