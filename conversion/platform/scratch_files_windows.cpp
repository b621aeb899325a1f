#include "scratch_files.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <random>
#include <string>

namespace ciku::platform {

namespace fs = std::filesystem;

namespace {

std::error_code lastCrtError()
{
    return {errno, std::generic_category()};
}

std::error_code lastWindowsError()
{
    return {static_cast<int>(GetLastError()), std::system_category()};
}

} // namespace

std::error_code TScratchFolder::create()
{
    // The user's own temporary folder, which other users cannot enter.
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error)
        return error;
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = base / (L"ciku-" + std::to_wstring(random()));
        const auto make = [&]() -> std::error_code {
            if (!CreateDirectoryW(candidate.c_str(), nullptr))
                return lastWindowsError();
            return {};
        };
        const std::error_code made = temporaryFiles_ ? temporaryFiles_->makeRecorded(candidate, make) : make();
        if (made == std::error_code(ERROR_ALREADY_EXISTS, std::system_category()))
            continue;
        if (!made)
            path_ = candidate;
        return made;
    }
    return std::make_error_code(std::errc::file_exists);
}

std::error_code TScratchFolder::createFile(std::string_view name, TFile& file)
{
    const fs::path path = fileName(name);
    TFile created{_wopen(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE)};
    if (!created)
        return lastCrtError();
    file = std::move(created);
    return {};
}

} // namespace ciku::platform
