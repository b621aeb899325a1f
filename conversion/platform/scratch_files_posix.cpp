#include "scratch_files.h"

#include "platform/platform_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ciku::platform {

namespace fs = std::filesystem;

namespace {

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

// TMPDIR, or /tmp where it is unset or empty.
fs::path temporaryFolderName()
{
    const char* const named = std::getenv("TMPDIR");
    return named != nullptr && *named != '\0' ? fs::path(named) : fs::path("/tmp");
}

} // namespace

std::error_code TScratchFolder::open()
{
    folder_.reset();
    path_ = temporaryFolderName();
    if (const std::error_code error = followTrustedLinks(path_, resolved_))
        return error;
    // No link is followed any more: what was checked is what is opened. Only
    // as a place (O_PATH): its files are made in it, never listed.
    folder_ = TFile{::open(resolved_.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    return folder_ ? std::error_code() : lastError();
}

std::error_code TScratchFolder::createFile(TFile& file)
{
    file = TFile{::openat(folder_.descriptor(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600)};
    if (file)
        return {};
    // A file system that makes no unnamed files: a new name, recorded while
    // it exists, and removed as soon as the file is open.
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "ciku-%08x.tmp", static_cast<unsigned>(random()));
        const auto make = [&]() -> std::error_code {
            file = TFile{::openat(folder_.descriptor(), name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                  0600)};
            return file ? std::error_code() : lastError();
        };
        const fs::path recorded = resolved_ / name;
        const std::error_code error = temporaryFiles_ ? temporaryFiles_->makeRecorded(recorded, make) : make();
        if (error == std::errc::file_exists)
            continue;
        if (error)
            return creationError(error);
        const auto remove = [&] {
            ::unlinkat(folder_.descriptor(), name, 0);
            return std::error_code();
        };
        // After a stop, the stop has removed it.
        static_cast<void>(temporaryFiles_ ? temporaryFiles_->settle(recorded, remove) : remove());
        return {};
    }
    return std::make_error_code(std::errc::file_exists);
}

} // namespace ciku::platform
