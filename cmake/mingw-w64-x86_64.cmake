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
    # mscoree/mshtml off: a new prefix would otherwise offer to install .NET and
    # a browser engine.
    set(CMAKE_CROSSCOMPILING_EMULATOR
        /usr/bin/env WINEDEBUG=-all WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix
        WINEDLLOVERRIDES=mscoree,mshtml= ${CIKU_WINE})
endif()
