#include "platform/platform_internal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ciku::platform {

namespace fs = std::filesystem;

namespace {

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

fs::file_type fileTypeOf(mode_t mode)
{
    if (S_ISREG(mode))
        return fs::file_type::regular;
    if (S_ISDIR(mode))
        return fs::file_type::directory;
    if (S_ISFIFO(mode))
        return fs::file_type::fifo;
    if (S_ISCHR(mode))
        return fs::file_type::character;
    if (S_ISBLK(mode))
        return fs::file_type::block;
    if (S_ISSOCK(mode))
        return fs::file_type::socket;
    return fs::file_type::unknown;
}

std::error_code syncFile(int descriptor)
{
    while (::fsync(descriptor) != 0) {
        if (errno != EINTR)
            return lastError();
    }
    return {};
}

// Gives the unnamed open file `file` the name `name` in `folder`.
std::error_code linkUnnamedFile(int file, int folder, const char* name)
{
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", file);
    if (::linkat(AT_FDCWD, procPath, folder, name, AT_SYMLINK_FOLLOW) == 0)
        return {};
    if (errno != ENOENT)
        return lastError();
    // Without /proc: the direct way, open to privileged processes only.
    if (::linkat(file, "", folder, name, AT_EMPTY_PATH) == 0)
        return {};
    return lastError();
}

} // namespace

std::error_code TFile::close() noexcept
{
    const int descriptor = release();
    if (descriptor >= 0 && ::close(descriptor) != 0 && errno != EINTR)
        return lastError();
    return {};
}

std::error_code openRegularFile(const fs::path& path, TFile& file)
{
    file.reset();
    // The kind is checked before opening, since opening some devices already
    // does something, and again on the open file, which is what is read.
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
        return lastError();
    if (!S_ISREG(info.st_mode))
        return notRegularFileReason(fileTypeOf(info.st_mode));
    // Non-blocking, so that what became a pipe meanwhile does not wait for a writer.
    TFile opened{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
    if (!opened)
        return lastError();
    if (::fstat(opened.descriptor(), &info) != 0)
        return lastError();
    if (!S_ISREG(info.st_mode))
        return notRegularFileReason(fileTypeOf(info.st_mode));
    const int flags = ::fcntl(opened.descriptor(), F_GETFL);
    if (flags < 0 || ::fcntl(opened.descriptor(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return lastError();
    file = std::move(opened);
    return {};
}

std::error_code readFile(const TFile& file, std::span<char> buffer, std::size_t& count)
{
    count = 0;
    while (count < buffer.size()) {
        const ssize_t got = ::read(file.descriptor(), buffer.data() + count, buffer.size() - count);
        if (got > 0)
            count += static_cast<std::size_t>(got);
        else if (got == 0)
            break;
        else if (errno != EINTR)
            return lastError();
    }
    return {};
}

std::error_code writeFile(const TFile& file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(file.descriptor(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::int64_t modificationSeconds(const TFileVersion& version)
{
    // Nanoseconds since 1970; rounded down, also before 1970.
    constexpr std::int64_t perSecond = 1'000'000'000;
    const std::int64_t seconds = version.modifyTime / perSecond;
    return version.modifyTime % perSecond < 0 ? seconds - 1 : seconds;
}

std::error_code systemError(int number)
{
    return {number, std::generic_category()};
}

std::error_code seekFile(const TFile& file, std::uint64_t offset)
{
    if (::lseek(file.descriptor(), static_cast<off_t>(offset), SEEK_SET) < 0)
        return lastError();
    return {};
}

std::error_code readFileAt(const TFile& file, std::uint64_t offset, std::span<char> buffer, std::size_t& count)
{
    count = 0;
    while (count < buffer.size()) {
        const ssize_t got = ::pread(file.descriptor(), buffer.data() + count, buffer.size() - count,
                                    static_cast<off_t>(offset + count));
        if (got > 0)
            count += static_cast<std::size_t>(got);
        else if (got == 0)
            break;
        else if (errno != EINTR)
            return lastError();
    }
    return {};
}

std::error_code writeFileAt(const TFile& file, std::uint64_t offset, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(file.descriptor(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
    return {};
}

std::error_code resizeFile(const TFile& file, std::uint64_t size)
{
    while (::ftruncate(file.descriptor(), static_cast<off_t>(size)) != 0) {
        if (errno != EINTR)
            return lastError();
    }
    return {};
}

std::error_code fileVersion(const TFile& file, TFileVersion& version)
{
    struct stat info{};
    if (::fstat(file.descriptor(), &info) != 0)
        return lastError();
    version.size = static_cast<std::uint64_t>(info.st_size);
    version.modifyTime = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    version.changeTime = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
    version.links = static_cast<std::uint64_t>(info.st_nlink);
    return {};
}

bool existingFileIdentity(const TFile& file, TFileIdentity& identity)
{
    struct stat info{};
    if (::fstat(file.descriptor(), &info) != 0)
        return false;
    identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), {}};
    return true;
}

bool existingFileIdentity(const fs::path& path, TFileIdentity& identity)
{
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), {}};
    return true;
}

fs::path::string_type comparableName(const fs::path& name)
{
    return name.native();
}

std::error_code fileStatus(const fs::path& path, fs::file_status& status)
{
    std::error_code error;
    status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found)
        error.clear();
    return error;
}

std::error_code checkReplaceable(const fs::path& path)
{
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
        return lastError();
    // The superuser passes access(), so also look at the write bits themselves.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return TFileError::fileIsReadOnly;
    if (::access(path.c_str(), W_OK) != 0)
        return lastError();
    return {};
}

namespace {

// Whether a file owned by `owner` in the folder `folder` (no link in its
// path) is one another user may have planted: the folder is shared by
// everyone and sticky, and the file belongs to neither this user nor the
// folder's owner. The kernel's rules for links, pipes and regular files in
// such folders ask the same.
std::error_code checkSharedFolderOwner(const fs::path& folder, uid_t owner, TFileError refusal)
{
    struct stat folderInfo{};
    if (::stat(folder.c_str(), &folderInfo) != 0)
        return lastError();
    const bool shared = (folderInfo.st_mode & S_ISVTX) && (folderInfo.st_mode & S_IWOTH);
    if (shared && owner != ::geteuid() && owner != folderInfo.st_uid)
        return refusal;
    return {};
}

// The names still to walk, the next one last: `from`'s names after its root go on top.
void pushNames(std::vector<fs::path>& names, const fs::path& from)
{
    const std::size_t at = names.size();
    for (const fs::path& name : from.relative_path())
        names.push_back(name);
    std::reverse(names.begin() + static_cast<std::ptrdiff_t>(at), names.end());
}

// `path` with every name still to walk after it, in order.
fs::path withNamesLeft(fs::path path, std::vector<fs::path>& names)
{
    while (!names.empty()) {
        path /= names.back();
        names.pop_back();
    }
    return path;
}

// One folder up from `reached`, which holds no link: lexical here is physical.
void goUp(fs::path& reached)
{
    if (reached.empty() || reached.filename() == "..")
        reached /= "..";
    else if (reached != reached.root_path())
        reached = reached.parent_path();
}

} // namespace

std::error_code followTrustedLinks(const fs::path& path, fs::path& resolved)
{
    // As many links as the system itself follows before giving up.
    constexpr int mostLinks = 40;
    int links = 0;
    std::vector<fs::path> names;
    pushNames(names, path);
    fs::path reached = path.root_path(); // never holds a link
    while (!names.empty()) {
        const fs::path name = std::move(names.back());
        names.pop_back();
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            goUp(reached);
            continue;
        }
        const fs::path next = reached / name;
        struct stat info{};
        if (::lstat(next.c_str(), &info) != 0) {
            // Missing or out of reach: what opens or creates it reports why.
            resolved = withNamesLeft(next, names);
            return {};
        }
        if (!S_ISLNK(info.st_mode)) {
            reached = next;
            continue;
        }
        if (++links > mostLinks)
            return std::make_error_code(std::errc::too_many_symbolic_link_levels);
        // The kernel's rule for links in shared folders, applied here because
        // the link is resolved here rather than by the kernel, and whether
        // the kernel enforces it (fs.protected_symlinks) is up to each machine.
        if (const std::error_code refused = checkSharedFolderOwner(reached.empty() ? fs::path(".") : reached,
                                                                   info.st_uid, TFileError::untrustedSymbolicLink))
            return refused;
        std::error_code error;
        const fs::path destination = fs::read_symlink(next, error);
        if (error)
            return error;
        if (destination.is_absolute())
            reached = destination.root_path();
        pushNames(names, destination);
    }
    resolved = reached.empty() ? fs::path(".") : reached;
    return {};
}

std::error_code resolveTarget(const fs::path& path, fs::path& resolved)
{
    if (const std::error_code error = followTrustedLinks(path, resolved))
        return error;
    struct stat info{};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && ::lstat(resolved.c_str(), &info) != 0)
        return TFileError::danglingSymbolicLink;
    return {};
}

std::error_code checkStreamMayBeWritten(const fs::path& path)
{
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0)
        return lastError();
    if (!S_ISFIFO(info.st_mode) && !S_ISCHR(info.st_mode))
        return {};
    return checkSharedFolderOwner(folderOf(path), info.st_uid, TFileError::untrustedStream);
}

bool isTerminal(const TFile& file)
{
    return ::isatty(file.descriptor()) == 1;
}

namespace {

// Opens the folder that is to hold the new file. Everything after works on
// names inside the open folder, so that only the name's own length counts,
// never the length of the whole path. A folder that may be written but not
// read (a drop box) opens only as a place: the new file can be made there,
// the folder not synced.
std::error_code openFolder(const fs::path& path, TFile& folder, bool& syncable)
{
    folder = TFile{::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    syncable = static_cast<bool>(folder);
    if (!folder && errno == EACCES)
        folder = TFile{::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
    return folder ? std::error_code{} : lastError();
}

// Makes a file without a name in `folder`; where the file system cannot,
// `file` stays closed and no error is given.
std::error_code makeUnnamedFile(const TFile& folder, mode_t mode, TFile& file)
{
    file = TFile{::openat(folder.descriptor(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode)};
    if (!file && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return lastError();
    return {};
}

// The longest name a file in `folder` may have.
std::size_t longestNameIn(const TFile& folder)
{
    const long longest = ::fpathconf(folder.descriptor(), _PC_NAME_MAX);
    return static_cast<std::size_t>(longest > 0 ? longest : NAME_MAX);
}

} // namespace

void TReplacementFile::removeTemporary() noexcept
{
    ::unlinkat(folder_.descriptor(), temporaryPath_.filename().c_str(), 0);
}

std::error_code TReplacementFile::create(const fs::path& finalPath, bool replacesExisting, TNaming naming)
{
    start(finalPath, replacesExisting);
    if (const std::error_code error = openFolder(folderOf(finalPath), folder_, folderSyncable_))
        return fail(TFileStep::createFile, error);

    // A replacement starts private and gets the target's access below; a new
    // file gets what the system gives any new file in this folder.
    const mode_t mode = replacesExisting ? 0600 : 0666;
    if (naming == TNaming::unnamedWherePossible) {
        if (const std::error_code error = makeUnnamedFile(folder_, mode, file_))
            return fail(TFileStep::createFile, creationError(error));
    }
    if (!file_) {
        const auto makeNamed = [&](const fs::path& path) -> std::error_code {
            file_ = TFile{::openat(folder_.descriptor(), path.filename().c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode)};
            return file_ ? std::error_code{} : lastError();
        };
        if (const std::error_code error =
                makeUnderFreeName(finalPath, longestNameIn(folder_), temporaryFiles_, makeNamed, temporaryPath_))
            return fail(TFileStep::createFile, creationError(error));
    }

    return replacesExisting ? takeOverTargetAccess() : std::error_code{};
}

std::error_code TReplacementFile::takeOverTargetAccess()
{
    struct stat target{};
    if (::fstatat(folder_.descriptor(), finalPath_.filename().c_str(), &target, 0) != 0)
        return fail(TFileStep::createFile, lastError());
    // Owner and group where this process may set them; what cannot be kept
    // is not widened: without the group, the group's bits go.
    if (::fchown(file_.descriptor(), target.st_uid, target.st_gid) != 0) {
        // The group alone, then; what it gave is read back below.
        [[maybe_unused]] const int groupOnly = ::fchown(file_.descriptor(), static_cast<uid_t>(-1), target.st_gid);
    }
    struct stat now{};
    if (::fstat(file_.descriptor(), &now) != 0)
        return fail(TFileStep::copyOwner, lastError());
    mode_t targetMode = target.st_mode & 07777;
    if (now.st_uid != target.st_uid)
        targetMode &= ~static_cast<mode_t>(S_ISUID);
    if (now.st_gid != target.st_gid)
        targetMode &= ~static_cast<mode_t>(S_ISGID | S_IRWXG);
    if (const std::error_code error = copyExtendedAttributes(finalPath_, file_.descriptor()))
        return fail(TFileStep::copyAccessRules, error);
    if (::fchmod(file_.descriptor(), targetMode) != 0)
        return fail(TFileStep::copyMode, lastError());
    return {};
}

std::error_code TReplacementFile::commit(bool durable)
{
    if (durable) {
        if (const std::error_code error = syncFile(file_.descriptor()))
            return fail(TFileStep::syncFile, error);
    }
    if (const std::error_code error = temporaryPath_.empty() ? commitUnnamed() : commitNamed())
        return error;
    // Closing reports what a network file system could not write earlier.
    if (const std::error_code error = file_.close())
        return fail(TFileStep::write, error);
    if (!durable)
        return {};
    if (!folderSyncable_)
        return fail(TFileStep::openFolder, std::make_error_code(std::errc::permission_denied));
    // Some file systems cannot sync a folder and say so with EINVAL.
    if (const std::error_code error = syncFile(folder_.descriptor()); error && error != std::errc::invalid_argument)
        return fail(TFileStep::syncFolder, error);
    return {};
}

std::error_code TReplacementFile::commitUnnamed()
{
    if (!replacesExisting_) {
        const std::string finalName = finalPath_.filename().native();
        const std::error_code linked = linkUnnamedFile(file_.descriptor(), folder_.descriptor(), finalName.c_str());
        if (!linked) {
            committed_ = true;
            return {};
        }
        if (linked != std::errc::file_exists)
            return fail(TFileStep::move, linked);
    }
    const auto linkNamed = [&](const fs::path& path) {
        return linkUnnamedFile(file_.descriptor(), folder_.descriptor(), path.filename().c_str());
    };
    if (const std::error_code error =
            makeUnderFreeName(finalPath_, longestNameIn(folder_), temporaryFiles_, linkNamed, temporaryPath_))
        return fail(TFileStep::move, error);
    return commitNamed();
}

std::error_code TReplacementFile::commitNamed()
{
    const int folder = folder_.descriptor();
    const auto move = [&]() -> std::error_code {
        if (::renameat(folder, temporaryPath_.filename().c_str(), folder, finalPath_.filename().c_str()) != 0)
            return lastError();
        return {};
    };
    if (const std::error_code error = settle(move))
        return fail(TFileStep::move, error);
    return {};
}

fs::path pathFromArgument(std::string_view argument)
{
    return fs::path(argument);
}

std::string pathForDisplay(const fs::path& path)
{
    // File names on this system are already bytes of the terminal's encoding.
    return path.string();
}

} // namespace ciku::platform
