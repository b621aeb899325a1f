// Which file a path names, so that two spellings of one file are seen as one:
// through links, "..", a second mount of the folder, or letter case where the
// file system ignores it.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>

namespace ciku::cli {

struct FileIdentity {
    // The device (volume) and the file's number on it. For a file that does
    // not exist, those of its folder, with its `name` there; for one whose
    // folder does not exist either, zeros, with the whole absolute path.
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::filesystem::path::string_type name;

    auto operator<=>(const FileIdentity&) const = default;
};

// The identity of what `path` names now, following links.
FileIdentity fileIdentity(const std::filesystem::path& path);

// What differs per system (file_identity_posix.cpp, file_identity_windows.cpp):
// the device and number of an existing file, following links, false when it
// does not exist or cannot be asked; and a name as the file system compares it.
bool existingFileIdentity(const std::filesystem::path& path, FileIdentity& identity);
std::filesystem::path::string_type comparableName(const std::filesystem::path& name);

} // namespace ciku::cli
