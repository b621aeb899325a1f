#include "scratch_files.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ciku::platform {

namespace fs = std::filesystem;

namespace {

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

} // namespace

std::error_code TScratchFolder::create()
{
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    if (error)
        return error;
    std::string pattern = (base / "ciku-XXXXXX").native();
    const auto make = [&]() -> std::error_code {
        // mkdtemp makes the folder with mode 0700, whatever the umask.
        if (::mkdtemp(pattern.data()) == nullptr)
            return lastError();
        path_ = pattern;
        return {};
    };
    if (!temporaryFiles_)
        return make();
    // The name is only known once made: record the pattern's folder by the
    // name it got, straight after.
    if (const std::error_code made = make())
        return made;
    return temporaryFiles_->makeRecorded(path_, [] { return std::error_code(); });
}

std::error_code TScratchFolder::createFile(std::string_view name, TFile& file)
{
    const fs::path path = fileName(name);
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        return lastError();
    file = TFile(descriptor);
    return {};
}

} // namespace ciku::platform
