// The parts of the platform layer that read the same on every system.
#include "platform/platform_internal.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace ciku::platform {

namespace fs = std::filesystem;

namespace {

// A hidden name beside `finalName` for a temporary file, unique with
// `suffixNumber`: the name with a short suffix, cut where needed (between
// characters) so that it never exceeds `longestName` units.
template <typename Char>
std::basic_string<Char> temporaryName(std::basic_string_view<Char> finalName, std::size_t longestName,
                                      unsigned suffixNumber)
{
    char suffixBytes[16];
    std::snprintf(suffixBytes, sizeof suffixBytes, ".%06x.tmp", suffixNumber & 0xFFFFFF);
    const std::basic_string<Char> suffix(suffixBytes, suffixBytes + std::char_traits<char>::length(suffixBytes));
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
    while (kept > 0 && kept < finalName.size() && continues(finalName[kept]))
        --kept;
    std::basic_string<Char> name(1, Char('.'));
    name.append(finalName.substr(0, kept));
    name += suffix;
    return name;
}

} // namespace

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

TFileIdentity fileIdentity(const fs::path& path)
{
    TFileIdentity identity;
    if (existingFileIdentity(path, identity))
        return identity;
    // Not there yet: the same name in the same folder is the same file. The
    // folder is asked as spelled, so that the system resolves its links and
    // its ".." as it will when the file is created.
    const fs::path folder = folderOf(path);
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

bool fileIdentity(const TFile& file, TFileIdentity& identity)
{
    return existingFileIdentity(file, identity);
}

bool isSameFile(const TFile& file, const fs::path& path)
{
    TFileIdentity open;
    TFileIdentity named;
    return existingFileIdentity(file, open) && existingFileIdentity(path, named) && open == named;
}

bool isSameFile(const TFile& file, const TFile& other)
{
    TFileIdentity first;
    TFileIdentity second;
    return existingFileIdentity(file, first) && existingFileIdentity(other, second) && first == second;
}

void TTemporaryFiles::forget(const fs::path& path)
{
    const std::lock_guard lock(mutex_);
    forgetLocked(path);
}

void TTemporaryFiles::forgetLocked(const fs::path& path)
{
    const auto found = std::find(paths_.begin(), paths_.end(), path);
    if (found != paths_.end())
        paths_.erase(found);
}

void TTemporaryFiles::removeAll(const std::function<void()>& end) noexcept
{
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    // The last made first: a folder's files before the folder.
    for (auto path = paths_.rbegin(); path != paths_.rend(); ++path) {
        std::error_code ignored;
        fs::remove(*path, ignored);
    }
    paths_.clear();
    if (end)
        end();
}

fs::path folderOf(const fs::path& path)
{
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

std::error_code makeUnderFreeName(const fs::path& finalPath, std::size_t longestName, TTemporaryFiles* recorded,
                                  const std::function<std::error_code(const fs::path&)>& make, fs::path& made)
{
    using Char = fs::path::value_type;
    const std::basic_string<Char> finalName = finalPath.filename().native();
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = finalPath;
        candidate.replace_filename(
            temporaryName<Char>(finalName, longestName, static_cast<unsigned>(random())));
        const auto makeCandidate = [&] { return make(candidate); };
        const std::error_code error = recorded ? recorded->makeRecorded(candidate, makeCandidate) : makeCandidate();
        if (!error) {
            made = std::move(candidate);
            return {};
        }
        if (error != std::errc::file_exists)
            return error;
    }
    return std::make_error_code(std::errc::file_exists);
}

std::error_code creationError(std::error_code error)
{
    return error == std::errc::permission_denied ? make_error_code(TFileError::folderNotWritable) : error;
}

TReplacementFile::~TReplacementFile()
{
    discard();
}

void TReplacementFile::start(const fs::path& finalPath, bool replacesExisting)
{
    discard();
    finalPath_ = finalPath;
    replacesExisting_ = replacesExisting;
    committed_ = false;
    failedStep_ = TFileStep::none;
}

std::error_code TReplacementFile::write(std::string_view bytes)
{
    if (const std::error_code error = writeFile(file_, bytes))
        return fail(TFileStep::write, error);
    return {};
}

std::error_code TReplacementFile::settle(const std::function<std::error_code()>& move)
{
    if (const std::error_code error = temporaryFiles_ ? temporaryFiles_->settle(temporaryPath_, move) : move())
        return error;
    committed_ = true;
    temporaryPath_.clear();
    return {};
}

void TReplacementFile::discard() noexcept
{
    file_.reset();
    if (!temporaryPath_.empty() && !committed_) {
        const auto remove = [this] {
            removeTemporary();
            return std::error_code();
        };
        // After a stop, the stop has removed it.
        static_cast<void>(temporaryFiles_ ? temporaryFiles_->settle(temporaryPath_, remove) : remove());
    }
    temporaryPath_.clear();
}

std::string decodeGbkToUtf8(std::string_view gbk)
{
    std::string utf8;
    utf8.reserve(gbk.size() * 3 / 2 + 4);
    TGbkDecoder decoder;
    decoder.decode(gbk, utf8);
    return utf8;
}


} // namespace ciku::platform
