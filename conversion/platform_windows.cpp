#include "platform.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#include <aclapi.h>

#include <algorithm>
#include <optional>

namespace ciku::platform {

namespace {

constexpr UINT gbkCodePage = 936;
constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

class Win32Handle {
public:
    explicit Win32Handle(HANDLE handle) : handle_(handle) {}
    ~Win32Handle()
    {
        if (valid())
            CloseHandle(handle_);
    }
    Win32Handle(const Win32Handle&) = delete;
    Win32Handle& operator=(const Win32Handle&) = delete;

    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// Opens `path` only to ask about the file (no read or write access), without
// getting in the way of anyone else who has it open. Folders open too.
Win32Handle openForQuery(const std::filesystem::path& path)
{
    return Win32Handle(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// The system's error codes as the portable ones, so that reasons read the same
// as on other systems ("No such file or directory", ...).
std::error_code fromWin32Error(DWORD code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return std::make_error_code(std::errc::permission_denied);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return std::make_error_code(std::errc::file_exists);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_NOT_SAME_DEVICE:
        return std::make_error_code(std::errc::cross_device_link);
    case ERROR_WRITE_PROTECT:
        return std::make_error_code(std::errc::read_only_file_system);
    case ERROR_FILENAME_EXCED_RANGE:
        return std::make_error_code(std::errc::filename_too_long);
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
        return std::make_error_code(std::errc::invalid_argument);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return std::make_error_code(std::errc::not_enough_memory);
    default:
        return std::make_error_code(std::errc::io_error);
    }
}

std::error_code lastWin32Error()
{
    return fromWin32Error(GetLastError());
}

std::string toUtf8(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int wideSize = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), wideSize, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), wideSize, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

bool isPrivateUse(wchar_t character)
{
    return character >= 0xE000 && character <= 0xF8FF;
}

// Decodes `bytes` from code page 936; nothing when any byte does not decode.
// Windows maps the user-defined areas to private-use characters that no font
// shows; they count as undecodable here, as in the C library's converter on
// other systems, so that the same bytes read the same everywhere.
std::optional<std::wstring> decodeStrictly(std::string_view bytes)
{
    const int size = static_cast<int>(bytes.size());
    const int wideSize = MultiByteToWideChar(gbkCodePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (wideSize <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
    MultiByteToWideChar(gbkCodePage, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), wideSize);
    if (std::any_of(wide.begin(), wide.end(), isPrivateUse))
        return std::nullopt;
    return wide;
}

// Gives `target` the access rules (DACL) of `model`. Rules inherited from the
// folder are worked out again by the system; both files share the folder.
std::error_code copyAccessRules(const std::filesystem::path& model, const std::filesystem::path& target)
{
    PACL rules = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD got = GetNamedSecurityInfoW(model.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                            nullptr, &rules, nullptr, &descriptor);
    if (got == ERROR_NOT_SUPPORTED || got == ERROR_INVALID_FUNCTION)
        return {}; // a file system without access rules (FAT)
    if (got != ERROR_SUCCESS)
        return fromWin32Error(got);
    const std::unique_ptr<void, decltype(&LocalFree)> descriptorOwner(descriptor, &LocalFree);

    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorControl(descriptor, &control, &revision))
        return lastWin32Error();
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    std::wstring targetName = target.native(); // the call wants a writable string
    const DWORD set =
        SetNamedSecurityInfoW(targetName.data(), SE_FILE_OBJECT, what, nullptr, nullptr, rules, nullptr);
    if (set != ERROR_SUCCESS && set != ERROR_NOT_SUPPORTED && set != ERROR_INVALID_FUNCTION)
        return fromWin32Error(set);
    return {};
}

} // namespace

FileHandle openForReading(const std::filesystem::path& path, std::error_code& error)
{
    FileHandle file{_wfopen(path.c_str(), L"rb")};
    if (file) {
        error.clear();
        return file;
    }
    error = lastFileError();
    // The C library says "Permission denied" for a folder; say what it is.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (error == std::errc::permission_denied && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY))
        error = std::make_error_code(std::errc::is_a_directory);
    return file;
}

FileHandle createNewFile(const std::filesystem::path& path, std::error_code& error)
{
    const int descriptor =
        _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (descriptor < 0) {
        error = lastFileError();
        return {};
    }
    FileHandle file{_fdopen(descriptor, "wb")};
    if (!file) {
        error = lastFileError();
        _close(descriptor);
        return {};
    }
    error.clear();
    return file;
}

TransferMemory allocateTransferMemory(std::size_t size)
{
    // Large pages need a privilege that ordinary users lack; plain memory it is.
    return TransferMemory(new char[size]);
}

void TransferMemoryDeleter::operator()(char* memory) const noexcept
{
    delete[] memory;
}

bool seekTo(std::FILE* file, std::uint64_t offset)
{
    return ::_fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

std::error_code lastFileError()
{
    return {errno, std::generic_category()};
}

bool isSameFile(const std::filesystem::path& first, const std::filesystem::path& second)
{
    // The file ID is the same however the path is spelled: letter case, either
    // separator, short names, hard links.
    const Win32Handle firstFile = openForQuery(first);
    if (!firstFile.valid())
        return false;
    const Win32Handle secondFile = openForQuery(second);
    if (!secondFile.valid())
        return false;
    BY_HANDLE_FILE_INFORMATION firstInfo{};
    BY_HANDLE_FILE_INFORMATION secondInfo{};
    if (!GetFileInformationByHandle(firstFile.get(), &firstInfo) ||
        !GetFileInformationByHandle(secondFile.get(), &secondInfo))
        return false;
    return firstInfo.dwVolumeSerialNumber == secondInfo.dwVolumeSerialNumber &&
           firstInfo.nFileIndexHigh == secondInfo.nFileIndexHigh &&
           firstInfo.nFileIndexLow == secondInfo.nFileIndexLow;
}

std::filesystem::file_status fileStatus(const std::filesystem::path& path, std::error_code& error)
{
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::exists(status))
        return status;
    // Reserved names (NUL, CON, COM1, ...; in some versions also with an
    // extension or a folder) reach devices, which the C library calls missing.
    // The system's own path resolution says which: it maps them to \\.\NAME.
    std::wstring fullPath(32768, L'\0');
    const DWORD size = GetFullPathNameW(path.c_str(), static_cast<DWORD>(fullPath.size()), fullPath.data(), nullptr);
    if (size > 0 && size < fullPath.size() && std::wstring_view(fullPath.data(), size).starts_with(LR"(\\.\)")) {
        error.clear();
        return std::filesystem::file_status(std::filesystem::file_type::character);
    }
    return status;
}

bool mayWriteExistingFile(const std::filesystem::path& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY))
        return false;
    // The file's access rules: ask for write access without writing anything.
    // A file someone else holds open is still ours to write; the move reports it.
    const Win32Handle file(CreateFileW(path.c_str(), FILE_WRITE_DATA,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid() || GetLastError() == ERROR_SHARING_VIOLATION;
}

std::error_code copyFileAttributes(const std::filesystem::path& model, const std::filesystem::path& target)
{
    if (const std::error_code error = copyAccessRules(model, target))
        return error;

    // Not read-only: a read-only target is refused before, and a read-only new
    // file could not be removed again if the move failed.
    constexpr DWORD keptAttributes =
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD attributes = GetFileAttributesW(model.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return lastWin32Error();
    const DWORD kept = attributes & keptAttributes;
    if (!SetFileAttributesW(target.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL))
        return lastWin32Error();
    return {};
}

std::error_code replaceFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return lastWin32Error();
    return {};
}

std::string decodeGbkToUtf8(std::string_view gbk)
{
    if (gbk.empty())
        return {};
    if (const std::optional<std::wstring> wide = decodeStrictly(gbk))
        return toUtf8(*wide);

    // Some bytes do not decode: go character by character, marking each byte
    // that does not start a valid character and going on after it.
    std::string utf8;
    utf8.reserve(gbk.size() * 3 / 2 + 4);
    while (!gbk.empty()) {
        const bool lead = gbk.size() >= 2 && IsDBCSLeadByteEx(gbkCodePage, static_cast<BYTE>(gbk[0]));
        const std::size_t length = lead ? 2 : 1;
        if (const std::optional<std::wstring> wide = decodeStrictly(gbk.substr(0, length))) {
            utf8 += toUtf8(*wide);
            gbk.remove_prefix(length);
        } else {
            utf8 += replacementCharacter;
            gbk.remove_prefix(1);
        }
    }
    return utf8;
}

std::filesystem::path pathFromArgument(std::string_view argument)
{
    // Arguments are UTF-8 (the wide command line, converted); paths are UTF-16.
    if (argument.empty())
        return {};
    const int size = static_cast<int>(argument.size());
    const int wideSize = MultiByteToWideChar(CP_UTF8, 0, argument.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, argument.data(), size, wide.data(), wideSize);
    return std::filesystem::path(std::move(wide));
}

std::string pathForDisplay(const std::filesystem::path& path)
{
    return toUtf8(path.native());
}

std::string utf8FromWide(std::wstring_view text)
{
    return toUtf8(text);
}

} // namespace ciku::platform
