#include "scratch_files.h"

#include "platform/platform_internal.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <random>
#include <string>

namespace ciku::platform {

namespace fs = std::filesystem;

std::error_code TScratchFolder::open()
{
    // The user's own folder for temporary files, which other users cannot
    // write to: no planted link to fear there.
    wchar_t buffer[MAX_PATH + 2];
    const DWORD length = GetTempPathW(MAX_PATH + 2, buffer);
    if (length == 0 || length > MAX_PATH + 1)
        return {static_cast<int>(GetLastError()), std::system_category()};
    path_ = fs::path(std::wstring(buffer, length));
    // Named without the separator GetTempPath ends it with, as a user names a folder.
    if (path_.has_relative_path() && !path_.has_filename())
        path_ = path_.parent_path();
    resolved_ = path_;
    std::error_code error;
    const fs::file_status status = fs::status(path_, error);
    if (error)
        return error;
    if (!fs::is_directory(status))
        return std::make_error_code(std::errc::not_a_directory);
    return {};
}

std::error_code TScratchFolder::createFile(TFile& file)
{
    // Windows removes a file opened as temporary when its last handle
    // closes, the program's end included, however it ends.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = path_ / (L"ciku-" + std::to_wstring(random()) + L".tmp");
        TFile created{_wopen(candidate.c_str(),
                             _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT | _O_TEMPORARY,
                             _S_IREAD | _S_IWRITE)};
        if (created) {
            file = std::move(created);
            return {};
        }
        if (errno != EEXIST)
            return creationError({errno, std::generic_category()});
    }
    return std::make_error_code(std::errc::file_exists);
}

} // namespace ciku::platform
