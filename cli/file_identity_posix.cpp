/*
 * Identifies an existing file on POSIX systems by stat, which follows links, and keeps names as
 * their native bytes, compared exactly.
 */
#include "file_identity.h"

#include <sys/stat.h>

namespace ciku::cli {

bool existingFileIdentity(const std::filesystem::path& path, FileIdentity& identity)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return false;
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.file = static_cast<std::uint64_t>(status.st_ino);
    // Cleared so that an existing file is told apart by device and number alone.
    identity.name.clear();
    return true;
}

std::filesystem::path::string_type comparableName(const std::filesystem::path& name)
{
    return name.native();
}

} // namespace ciku::cli
