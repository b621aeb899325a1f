// The parts of the platform layer that read the same on every system.
#include "platform.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>

namespace ciku::platform {

namespace fs = std::filesystem;

// Folders get the standard is_a_directory error, and pipes, devices and sockets get their own
// TFileError values. Any other kind, symbolic links and unknown kinds included, falls to the
// generic notRegularFile.
std::error_code notRegularFileReason(fs::file_type type)
{
    switch (type) {
    case fs::file_type::directory:
        return std::make_error_code(std::errc::is_a_directory);
    case fs::file_type::fifo:
        return TFileError::isPipe;
    case fs::file_type::character:
    case fs::file_type::block:
        return TFileError::isDevice;
    case fs::file_type::socket:
        return TFileError::isSocket;
    default:
        return TFileError::notRegularFile;
    }
}

// Only the first equal entry is erased, so a path that was never recorded, or is forgotten twice,
// changes nothing.
void TTemporaryFiles::forget(const fs::path& path)
{
    const std::lock_guard lock(mutex_);
    const auto found = std::find(paths_.begin(), paths_.end(), path);
    if (found != paths_.end())
        paths_.erase(found);
}

// Every recorded path is removed under the lock, failures are ignored, and the list is left empty.
void TTemporaryFiles::removeAll() noexcept
{
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    // The last made first: a folder's files before the folder.
    for (auto path = paths_.rbegin(); path != paths_.rend(); ++path) {
        std::error_code ignored;
        fs::remove(*path, ignored);
    }
    paths_.clear();
}

std::string decodeGbkToUtf8(std::string_view gbk)
{
    std::string utf8;
    utf8.reserve(gbk.size() * 3 / 2 + 4);
    TGbkDecoder decoder;
    decoder.decode(gbk, utf8);
    return utf8;
}

template <typename Char>
std::basic_string<Char> temporaryName(std::basic_string_view<Char> finalName, std::size_t longestName,
                                      unsigned suffixNumber)
{
    char suffixBytes[16];
    std::snprintf(suffixBytes, sizeof suffixBytes, ".%06x.tmp", suffixNumber & 0xFFFFFF);
    const std::basic_string<Char> suffix(suffixBytes, suffixBytes + std::char_traits<char>::length(suffixBytes));
    // With longestName 255 and an 11-unit suffix such as ".1a2b3c.tmp", room is 255 - 1 - 11 =
    // 243, the 1 being the leading dot. A limit below 32 is raised to 32, so room stays positive.
    const std::size_t room = std::max<std::size_t>(longestName, 32) - 1 - suffix.size();
    std::size_t kept = std::min(finalName.size(), room);
    // Cut between characters: never before a UTF-8 continuation byte or the
    // second half of a UTF-16 surrogate pair.
    const auto continues = [](Char unit) {
        if constexpr (sizeof(Char) == 1)
            return (static_cast<unsigned char>(unit) & 0xC0) == 0x80;
        else
            return unit >= 0xDC00 && unit <= 0xDFFF;
    };
    // When nothing was cut, kept equals the size and the loop does not run. It also stops at 0, so
    // a name made only of continuation units keeps nothing.
    while (kept > 0 && kept < finalName.size() && continues(finalName[kept]))
        --kept;
    std::basic_string<Char> name(1, Char('.'));
    name.append(finalName.substr(0, kept));
    name += suffix;
    return name;
}

// These instantiate the template for narrow and wide names, so callers in other files link against
// them.
template std::string temporaryName(std::string_view, std::size_t, unsigned);
template std::wstring temporaryName(std::wstring_view, std::size_t, unsigned);

} // namespace ciku::platform
