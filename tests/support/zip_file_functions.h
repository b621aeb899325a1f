// minizip's file functions for opening a zip by its path on either system.
#pragma once

#include <ioapi.h>
#ifdef _WIN32
#include <iowin32.h>
#endif

namespace ciku::test_support {

// minizip's default functions take a narrow name, which Windows reads in the
// ANSI code page; there a zip is opened by its UTF-16 name instead. Pass
// path.c_str() to unzOpen2_64 or zipOpen2_64 with these.
inline zlib_filefunc64_def zipFileFunctions()
{
    zlib_filefunc64_def functions{};
#ifdef _WIN32
    fill_win32_filefunc64W(&functions);
#else
    fill_fopen64_filefunc(&functions);
#endif
    return functions;
}

} // namespace ciku::test_support
