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
    sizeChanged,          // a library grew or shrank while it was read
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
        case TFileError::sizeChanged:
            return "The file changed size while it was read";
        }
        return "Unknown file error";
    }

    std::error_condition default_error_condition(int value) const noexcept override
    {
        switch (static_cast<TFileError>(value)) {
        case TFileError::fileIsReadOnly:
        case TFileError::folderNotWritable:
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
