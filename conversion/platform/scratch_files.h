// Files a format works in before its target is written, in the system's
// folder for temporary files. One implementation per platform
// (scratch_files_posix.cpp, scratch_files_windows.cpp).
#pragma once

#include "platform/platform.h"

#include <filesystem>
#include <system_error>

namespace ciku::platform {

// The system's folder for temporary files, opened once, and the new files a
// format makes there. A file has no name there (where the file system
// cannot make such a file, one for an instant, recorded in the
// TTemporaryFiles given), or one that goes with its last handle (Windows):
// it is reached only through the handle made, never by a name again, and
// goes when closed or when the program ends, however it ends.
class TScratchFolder {
public:
    explicit TScratchFolder(TTemporaryFiles* temporaryFiles = nullptr) : temporaryFiles_(temporaryFiles) {}

    // Finds the folder and opens it. POSIX: TMPDIR, or /tmp where it is unset
    // or empty (as the system's own tools take it), its symbolic links
    // followed by the rule of followTrustedLinks, so that a link another user
    // planted in a shared sticky folder is refused. Windows: the user's own
    // (GetTempPath), which no other user may write to.
    std::error_code open();
    // A new empty file in the folder, open for reading and writing.
    std::error_code createFile(TFile& file);

    // The folder as the system names it, for a message about it; set by open,
    // whether or not it succeeds.
    const std::filesystem::path& path() const { return path_; }

private:
    TTemporaryFiles* temporaryFiles_;
    std::filesystem::path path_;
    std::filesystem::path resolved_; // path_ with its links followed
    TFile folder_;                   // POSIX: the folder, opened once
};

} // namespace ciku::platform
