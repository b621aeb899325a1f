#include "file_identity.h"

#include <windows.h>

#include <memory>
#include <type_traits>

namespace ciku::cli {

bool existingFileIdentity(const std::filesystem::path& path, FileIdentity& identity)
{
    // Opened for no access at all, shared every way, following links; a
    // folder opens only with backup semantics.
    const HANDLE opened = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return false;
    const std::unique_ptr<std::remove_pointer_t<HANDLE>, decltype(&CloseHandle)> file(opened, &CloseHandle);
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file.get(), &information))
        return false;
    identity.device = information.dwVolumeSerialNumber;
    identity.file = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    identity.name.clear();
    return true;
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

} // namespace ciku::cli
