#include "platform/platform_internal.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#include <aclapi.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cwchar>
#include <optional>

namespace ciku::platform {

namespace {

class TWin32Handle {
public:
    explicit TWin32Handle(HANDLE handle) : handle_(handle) {}
    ~TWin32Handle()
    {
        if (valid())
            CloseHandle(handle_);
    }
    TWin32Handle(const TWin32Handle&) = delete;
    TWin32Handle& operator=(const TWin32Handle&) = delete;

    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// Opens `path` only to ask about the file (no read or write access), without
// getting in the way of anyone else who has it open. Folders open too.
TWin32Handle openForQuery(const std::filesystem::path& path)
{
    return TWin32Handle(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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
    case ERROR_TOO_MANY_OPEN_FILES:
        return std::make_error_code(std::errc::too_many_files_open);
    default:
        return std::make_error_code(std::errc::io_error);
    }
}

std::error_code lastFileError()
{
    return {errno, std::generic_category()};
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

// Gives `target` the attributes (hidden, system, archive) and access rules of `model`.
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

} // namespace

std::error_code TFile::close() noexcept
{
    const int descriptor = release();
    if (descriptor >= 0 && _close(descriptor) != 0)
        return lastFileError();
    return {};
}

std::error_code fileStatus(const std::filesystem::path& path, std::filesystem::file_status& status)
{
    std::error_code error;
    status = std::filesystem::status(path, error);
    if (std::filesystem::exists(status))
        return error;
    // Reserved names (NUL, CON, COM1, ...; in some versions also with an
    // extension or a folder) reach devices, which the C library calls missing.
    // The system's own path resolution says which: it maps them to \\.\NAME.
    std::wstring fullPath(32768, L'\0');
    const DWORD size = GetFullPathNameW(path.c_str(), static_cast<DWORD>(fullPath.size()), fullPath.data(), nullptr);
    if (size > 0 && size < fullPath.size() && std::wstring_view(fullPath.data(), size).starts_with(LR"(\\.\)")) {
        status = std::filesystem::file_status(std::filesystem::file_type::character);
        return {};
    }
    if (status.type() == std::filesystem::file_type::not_found)
        error.clear();
    return error;
}

std::error_code openRegularFile(const std::filesystem::path& path, TFile& file)
{
    file.reset();
    std::filesystem::file_status status;
    if (const std::error_code error = fileStatus(path, status))
        return error;
    if (!std::filesystem::exists(status))
        return std::make_error_code(std::errc::no_such_file_or_directory);
    // Devices (NUL, CON) and folders are refused before they are opened.
    if (!std::filesystem::is_regular_file(status))
        return notRegularFileReason(status.type());
    TFile opened{_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT)};
    if (!opened)
        return lastFileError();
    // What is read is the open file: it must be one on a disk.
    switch (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(opened.descriptor())))) {
    case FILE_TYPE_DISK:
        break;
    case FILE_TYPE_PIPE:
        return TFileError::isPipe;
    case FILE_TYPE_CHAR:
        return TFileError::isDevice;
    default:
        return TFileError::notRegularFile;
    }
    file = std::move(opened);
    return {};
}

std::error_code readFile(const TFile& file, std::span<char> buffer, std::size_t& count)
{
    count = 0;
    while (count < buffer.size()) {
        const auto wanted = static_cast<unsigned>(std::min<std::size_t>(buffer.size() - count, INT_MAX));
        const int got = _read(file.descriptor(), buffer.data() + count, wanted);
        if (got < 0)
            return lastFileError();
        if (got == 0)
            break;
        count += static_cast<std::size_t>(got);
    }
    return {};
}

std::error_code writeFile(const TFile& file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const auto wanted = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), INT_MAX));
        const int written = _write(file.descriptor(), bytes.data(), wanted);
        if (written < 0)
            return lastFileError();
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::int64_t modificationSeconds(const TFileVersion& version)
{
    // 100-nanosecond steps since 1601.
    constexpr std::int64_t perSecond = 10'000'000;
    constexpr std::int64_t from1601To1970 = 11'644'473'600;
    return version.modifyTime / perSecond - from1601To1970;
}

std::error_code systemError(int number)
{
    return fromWin32Error(static_cast<DWORD>(number));
}

std::error_code seekFile(const TFile& file, std::uint64_t offset)
{
    if (_lseeki64(file.descriptor(), static_cast<__int64>(offset), SEEK_SET) < 0)
        return lastFileError();
    return {};
}

std::error_code readFileAt(const TFile& file, std::uint64_t offset, std::span<char> buffer, std::size_t& count)
{
    // The handle's own reads at an offset: the descriptor's position plays no part.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.descriptor()));
    count = 0;
    while (count < buffer.size()) {
        const std::uint64_t at = offset + count;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - count, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(handle, buffer.data() + count, wanted, &got, &where)) {
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            return lastWin32Error();
        }
        if (got == 0)
            break;
        count += got;
    }
    return {};
}

std::error_code writeFileAt(const TFile& file, std::uint64_t offset, std::string_view bytes)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.descriptor()));
    while (!bytes.empty()) {
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(offset);
        where.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), wanted, &written, &where))
            return lastWin32Error();
        bytes.remove_prefix(written);
        offset += written;
    }
    return {};
}

std::error_code resizeFile(const TFile& file, std::uint64_t size)
{
    if (const errno_t error = _chsize_s(file.descriptor(), static_cast<__int64>(size)); error != 0)
        return {error, std::generic_category()};
    return {};
}

std::error_code fileVersion(const TFile& file, TFileVersion& version)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.descriptor()));
    FILE_BASIC_INFO times{};
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times) ||
        !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard))
        return lastWin32Error();
    version.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    version.modifyTime = times.LastWriteTime.QuadPart;
    version.changeTime = times.ChangeTime.QuadPart;
    version.links = standard.DeletePending ? 0 : standard.NumberOfLinks;
    return {};
}

namespace {

// The file ID is the same however the path is spelled: letter case, either
// separator, short names, hard links.
bool existingFileIdentity(HANDLE handle, TFileIdentity& identity)
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information))
        return false;
    identity = {information.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow,
                {}};
    return true;
}

} // namespace

bool existingFileIdentity(const TFile& file, TFileIdentity& identity)
{
    return file && existingFileIdentity(reinterpret_cast<HANDLE>(_get_osfhandle(file.descriptor())), identity);
}

bool existingFileIdentity(const std::filesystem::path& path, TFileIdentity& identity)
{
    const TWin32Handle named = openForQuery(path);
    return named.valid() && existingFileIdentity(named.get(), identity);
}

std::filesystem::path::string_type comparableName(const std::filesystem::path& name)
{
    // NTFS and FAT compare names without regard to case, by upper case.
    std::wstring upper = name.native();
    if (!upper.empty()) {
        const int size = static_cast<int>(upper.size());
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.c_str(), size, upper.data(), size, nullptr,
                      nullptr, 0);
    }
    return upper;
}

std::error_code checkReplaceable(const std::filesystem::path& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return lastWin32Error();
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return TFileError::fileIsReadOnly;
    // The file's access rules: ask for write access without writing anything.
    // A file someone else holds open is still ours to write; the move reports it.
    const TWin32Handle file(CreateFileW(path.c_str(), FILE_WRITE_DATA,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.valid() || GetLastError() == ERROR_SHARING_VIOLATION)
        return {};
    return lastWin32Error();
}

// No folder here keeps a stranger's link or pipe from being used: any link
// the user may read is the user's to follow, and the system follows links in
// the middle of a path by itself.
std::error_code followTrustedLinks(const std::filesystem::path& path, std::filesystem::path& resolved)
{
    resolved = path;
    return {};
}

std::error_code resolveTarget(const std::filesystem::path& path, std::filesystem::path& resolved)
{
    // As many links in a row as the system itself follows before giving up.
    constexpr int mostLinks = 40;
    resolved = path;
    for (int links = 0;; ++links) {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::symlink_status(resolved, error);
        if (error && status.type() != std::filesystem::file_type::not_found)
            return error;
        if (!std::filesystem::is_symlink(status))
            return {};
        if (links == mostLinks)
            return std::make_error_code(std::errc::too_many_symbolic_link_levels);
        const std::filesystem::path next = std::filesystem::read_symlink(resolved, error);
        if (error)
            return error;
        resolved = next.is_absolute() ? next : resolved.parent_path() / next;
        if (!std::filesystem::exists(std::filesystem::symlink_status(resolved, error)))
            return TFileError::danglingSymbolicLink;
    }
}

std::error_code checkStreamMayBeWritten(const std::filesystem::path&)
{
    return {};
}

bool isTerminal(const TFile& file)
{
    // Not _isatty, which also answers yes for NUL and every other character device.
    DWORD mode = 0;
    return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(file.descriptor())), &mode) != 0;
}

void TReplacementFile::removeTemporary() noexcept
{
    _wremove(temporaryPath_.c_str());
}

std::error_code TReplacementFile::create(const std::filesystem::path& finalPath, bool replacesExisting, TNaming)
{
    start(finalPath, replacesExisting);
    // A hidden name beside the target, never longer than a name may be
    // (255 UTF-16 units). A new file gets the access rules the folder passes
    // on to any new file; a replacement gets the target's at commit.
    constexpr std::size_t longestName = 255;
    const auto makeNamed = [&](const std::filesystem::path& path) -> std::error_code {
        file_ = TFile{_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                             _S_IREAD | _S_IWRITE)};
        return file_ ? std::error_code{} : lastFileError();
    };
    if (const std::error_code error =
            makeUnderFreeName(finalPath, longestName, temporaryFiles_, makeNamed, temporaryPath_))
        return fail(TFileStep::createFile, creationError(error));
    return {};
}

std::error_code TReplacementFile::takeOverTargetAccess()
{
    if (const std::error_code error = copyFileAttributes(finalPath_, temporaryPath_))
        return fail(TFileStep::copyAccessRules, error);
    return {};
}

std::error_code TReplacementFile::commit(bool durable)
{
    // _commit is FlushFileBuffers on the file's handle.
    if (durable && _commit(file_.descriptor()) != 0)
        return fail(TFileStep::syncFile, lastFileError());
    if (const std::error_code error = file_.close())
        return fail(TFileStep::write, error);
    if (replacesExisting_) {
        if (const std::error_code error = takeOverTargetAccess())
            return error;
    }
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0);
    const auto move = [&]() -> std::error_code {
        if (!MoveFileExW(temporaryPath_.c_str(), finalPath_.c_str(), flags))
            return lastWin32Error();
        return {};
    };
    if (const std::error_code error = settle(move))
        return fail(TFileStep::move, error);
    return {};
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

} // namespace ciku::platform
