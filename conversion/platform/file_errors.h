// Reasons of our own for refusing a file, beside the system's error numbers.
// Each compares equal to the nearest portable reason (std::errc), so callers
// may test either.
#pragma once

#include <string>
#include <system_error>

namespace ciku {

enum class TFileError {
    isPipe = 1,
    isDevice,
    isSocket,
    notRegularFile,       // any other kind that is not a plain file
    fileIsReadOnly,       // the target's own write permission is missing
    folderNotWritable,    // no new file may be made in the target's folder
    danglingSymbolicLink, // a symbolic link to nothing
    libraryChanged,       // a library was written to while it was read
    untrustedSymbolicLink, // a link in a shared sticky folder, planted by someone else
    untrustedStream,       // a pipe or terminal in a shared sticky folder, planted by someone else
};

// The steps of writing a target, so that a reason can say what failed
// where the reason alone would mislead.
enum class TFileStep {
    none,
    createFile,      // making the new file beside the target
    copyOwner,       // giving it the target's owner and group
    copyAccessRules, // giving it the target's access control list and extended attributes
    copyMode,        // giving it the target's permission bits
    write,
    syncFile,        // waiting for its contents to reach the disk
    move,            // moving it over the target
    openFolder,      // opening the target's folder to sync it
    syncFolder,      // waiting for the folder's new entry to reach the disk
    scratchFiles,    // making or writing a format's own files in the folder for temporary files
};

class TFileErrorCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "ciku-file"; }

    std::string message(int value) const override
    {
        switch (static_cast<TFileError>(value)) {
        case TFileError::isPipe:
            return "Is a named pipe, not a regular file";
        case TFileError::isDevice:
            return "Is a device, not a regular file";
        case TFileError::isSocket:
            return "Is a socket, not a regular file";
        case TFileError::notRegularFile:
            return "Not a regular file";
        case TFileError::fileIsReadOnly:
            return "Permission denied (the file is read-only)";
        case TFileError::folderNotWritable:
            return "Permission denied (the folder is not writable)";
        case TFileError::danglingSymbolicLink:
            return "Dangling symbolic link (the file it points to does not exist)";
        case TFileError::libraryChanged:
            return "The library changed while it was read";
        case TFileError::untrustedSymbolicLink:
            return "Refusing to follow a symbolic link in a shared sticky folder that belongs to neither "
                   "you nor the folder's owner";
        case TFileError::untrustedStream:
            return "Refusing to write to a pipe or terminal in a shared sticky folder that belongs to neither "
                   "you nor the folder's owner";
        }
        return "Unknown file error";
    }

    std::error_condition default_error_condition(int value) const noexcept override
    {
        switch (static_cast<TFileError>(value)) {
        case TFileError::fileIsReadOnly:
        case TFileError::folderNotWritable:
        case TFileError::untrustedSymbolicLink:
        case TFileError::untrustedStream:
            return std::errc::permission_denied;
        case TFileError::danglingSymbolicLink:
            return std::errc::no_such_file_or_directory;
        default:
            return std::errc::invalid_argument;
        }
    }
};

inline const std::error_category& fileErrorCategory()
{
    static const TFileErrorCategory category;
    return category;
}

inline std::error_code make_error_code(TFileError error)
{
    return {static_cast<int>(error), fileErrorCategory()};
}

} // namespace ciku

template <>
struct std::is_error_code_enum<ciku::TFileError> : std::true_type {};
