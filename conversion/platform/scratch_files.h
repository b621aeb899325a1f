// Files a format works in before its target is written: a private folder in
// the system's folder for temporary files, removed with all it holds. One
// implementation per platform (scratch_files_posix.cpp,
// scratch_files_windows.cpp).
#pragma once

#include "platform/platform.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace ciku::platform {

// A new folder that only this user may enter, made in the system's folder for
// temporary files. It goes, with every file made in it, when its owner does;
// its names are recorded in the TTemporaryFiles given while they exist.
class TScratchFolder {
public:
    explicit TScratchFolder(TTemporaryFiles* temporaryFiles = nullptr) : temporaryFiles_(temporaryFiles) {}
    ~TScratchFolder();
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    std::error_code create();
    // Removes every file made in the folder, and the folder (the files must
    // be closed). The destructor does the same.
    void remove() noexcept;

    // A name in the folder for a file another library makes there; the
    // folder removes it too.
    std::filesystem::path fileName(std::string_view name);
    // Makes a new file `name` in the folder, open for reading and writing.
    std::error_code createFile(std::string_view name, TFile& file);

    const std::filesystem::path& path() const { return path_; }

private:
    TTemporaryFiles* temporaryFiles_;
    std::filesystem::path path_;
    std::vector<std::filesystem::path> files_;
};

} // namespace ciku::platform
