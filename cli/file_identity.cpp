#include "file_identity.h"

#include "platform.h"

#include <system_error>

namespace ciku::cli {

namespace fs = std::filesystem;

FileIdentity fileIdentity(const fs::path& path)
{
    FileIdentity identity;
    if (existingFileIdentity(path, identity))
        return identity;
    // Not there yet: the same name in the same folder is the same file. The
    // folder is asked as spelled, so that the system resolves its links and
    // its ".." as it will when the file is created.
    const fs::path folder = platform::folderOf(path);
    if (path.has_filename() && existingFileIdentity(folder, identity)) {
        identity.name = comparableName(path.filename());
        return identity;
    }
    // No folder either: the path with what exists of it resolved.
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    if (error)
        resolved = path.lexically_normal();
    identity = {};
    identity.name = comparableName(resolved);
    return identity;
}

} // namespace ciku::cli
