/*
 * Tracks the files named inside a scratch folder and deletes them. fileName joins a name onto the
 * folder path, records it and, when a TTemporaryFiles registry is attached, registers it there
 * too. remove deletes the recorded files newest first, then the folder itself, unregistering each
 * one, and the destructor calls it.
 */
#include "scratch_files.h"

namespace ciku::platform {

namespace fs = std::filesystem;

TScratchFolder::~TScratchFolder()
{
    remove();
}

void TScratchFolder::remove() noexcept
{
    // The files first, the last made first; then the folder.
    for (auto file = files_.rbegin(); file != files_.rend(); ++file) {
        // Failures are swallowed, since remove is noexcept and also runs from the destructor.
        std::error_code ignored;
        fs::remove(*file, ignored);
        if (temporaryFiles_)
            temporaryFiles_->forget(*file);
    }
    files_.clear();
    if (!path_.empty()) {
        std::error_code ignored;
        fs::remove(path_, ignored);
        if (temporaryFiles_)
            temporaryFiles_->forget(path_);
        path_.clear();
    }
}

fs::path TScratchFolder::fileName(std::string_view name)
{
    fs::path file = path_ / fs::path(name);
    files_.push_back(file);
    if (temporaryFiles_)
        static_cast<void>(temporaryFiles_->makeRecorded(file, [] { return std::error_code(); }));
    return file;
}

} // namespace ciku::platform
