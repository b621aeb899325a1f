#include "platform.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <vector>
#include <fcntl.h>
#include <iconv.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace ciku::platform {

namespace fs = std::filesystem;

namespace {

class TIconvHandle {
public:
    TIconvHandle(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~TIconvHandle()
    {
        if (valid())
            iconv_close(handle_);
    }
    TIconvHandle(const TIconvHandle&) = delete;
    TIconvHandle& operator=(const TIconvHandle&) = delete;

    bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return handle_; }

private:
    iconv_t handle_;
};

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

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

// The signals that end a process by default and that a user sends to stop a
// run: a temporary file must not outlive them.
constexpr std::array<int, 4> stoppingSignals = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

sigset_t stoppingSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : stoppingSignals)
        sigaddset(&set, signal);
    return set;
}

// Holds the stopping signals back while it lives, so that a few steps that
// must happen together are not cut apart. One held back meanwhile arrives
// (and ends the process) afterwards.
class TSignalsHeld {
public:
    TSignalsHeld()
    {
        const sigset_t set = stoppingSignalSet();
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~TSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    TSignalsHeld(const TSignalsHeld&) = delete;
    TSignalsHeld& operator=(const TSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// The one named temporary file that a stopping signal removes before it ends
// the process. Only what is async-signal-safe happens in the handler.
namespace removal {

std::atomic<bool> taken{false};
std::atomic<int> folder{-1};
char name[NAME_MAX + 1];
std::array<bool, stoppingSignals.size()> handled{};

void removeAndStop(int signal)
{
    const int savedErrno = errno;
    const int from = folder.exchange(-1);
    if (from >= 0)
        ::unlinkat(from, name, 0);
    // Let the signal do what it does by default, now that the file is gone.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    errno = savedErrno;
}

// Registers `fileName` in `folderDescriptor`; false when another run holds
// the registration. Called with the stopping signals held back.
bool arm(int folderDescriptor, const char* fileName)
{
    if (taken.exchange(true))
        return false;
    std::snprintf(name, sizeof name, "%s", fileName);
    folder.store(folderDescriptor);
    for (std::size_t i = 0; i < stoppingSignals.size(); ++i) {
        // Only where the signal would end the process: an ignored one (nohup)
        // stays ignored, and a handler of the application stays in charge.
        struct sigaction current{};
        sigaction(stoppingSignals[i], nullptr, &current);
        handled[i] = current.sa_handler == SIG_DFL && !(current.sa_flags & SA_SIGINFO);
        if (handled[i]) {
            struct sigaction action{};
            action.sa_handler = removeAndStop;
            sigemptyset(&action.sa_mask);
            sigaction(stoppingSignals[i], &action, nullptr);
        }
    }
    return true;
}

// Called with the stopping signals held back.
void disarm()
{
    folder.store(-1);
    for (std::size_t i = 0; i < stoppingSignals.size(); ++i) {
        if (handled[i])
            ::signal(stoppingSignals[i], SIG_DFL);
        handled[i] = false;
    }
    taken.store(false);
}

} // namespace removal

// Ignores SIGXFSZ while it lives, unless the application handles it itself:
// a write past the file size limit then fails with EFBIG and is reported like
// any other write error, instead of ending the process without a word.
class TFileSizeSignalIgnored {
public:
    TFileSizeSignalIgnored()
    {
        struct sigaction current{};
        sigaction(SIGXFSZ, nullptr, &current);
        if (current.sa_handler == SIG_DFL && !(current.sa_flags & SA_SIGINFO))
            changed_ = ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
    }
    ~TFileSizeSignalIgnored()
    {
        if (changed_)
            ::signal(SIGXFSZ, SIG_DFL);
    }
    TFileSizeSignalIgnored(const TFileSizeSignalIgnored&) = delete;
    TFileSizeSignalIgnored& operator=(const TFileSizeSignalIgnored&) = delete;

private:
    bool changed_ = false;
};

// The permission bits the process gives new files (0666 less the umask).
mode_t newFileMode()
{
    // The umask is read without changing it where the system says it, since
    // changing it even for a moment would race with other threads.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("Umask:"))
            return 0666 & ~static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

// A hidden name beside the target for the new file: the target's name with a
// random suffix, shortened where needed so that it never exceeds the longest
// name the folder allows. A shortened name is cut between UTF-8 characters.
std::string temporaryName(const std::string& finalName, long longestName, std::mt19937& random)
{
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%06x.tmp", static_cast<unsigned>(random() & 0xFFFFFF));
    const std::size_t room = static_cast<std::size_t>(std::max(longestName, 32L)) - 1 - std::strlen(suffix);
    std::size_t kept = std::min(finalName.size(), room);
    while (kept > 0 && kept < finalName.size() && (static_cast<unsigned char>(finalName[kept]) & 0xC0) == 0x80)
        --kept;
    std::string name = ".";
    name.append(finalName, 0, kept);
    name += suffix;
    return name;
}

// Copies every extended attribute (POSIX access control lists among them) of
// the file at `model` onto `target`. Attributes that this process may not set
// are left out, apart from access control lists, whose loss would change who
// may read the file.
std::error_code copyExtendedAttributes(const fs::path& model, int target)
{
    std::vector<char> names;
    for (;;) {
        const ssize_t size = ::listxattr(model.c_str(), nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? std::error_code{} : lastError();
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = size == 0 ? 0 : ::listxattr(model.c_str(), names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE)
            return lastError();
    }
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        const char* const name = names.data() + at;
        ssize_t size = ::getxattr(model.c_str(), name, nullptr, 0);
        if (size >= 0) {
            value.resize(static_cast<std::size_t>(size));
            size = ::getxattr(model.c_str(), name, value.data(), value.size());
        }
        if (size < 0) {
            if (errno == ENODATA)
                continue; // removed meanwhile
            return lastError();
        }
        if (::fsetxattr(target, name, value.data(), static_cast<std::size_t>(size), 0) != 0) {
            const bool accessControl = std::string_view(name).starts_with("system.posix_acl_");
            if (accessControl || (errno != EPERM && errno != ENOTSUP && errno != EACCES))
                return lastError();
        }
    }
    return {};
}

// Gives the new file `target` what the existing file `model` has: owner and
// group where this process may set them, extended attributes, and mode. What
// cannot be kept is not widened: without the group, the group's bits go.
std::error_code copyFileSecurity(const fs::path& model, const struct stat& modelInfo, int target)
{
    if (::fchown(target, modelInfo.st_uid, modelInfo.st_gid) != 0)
        static_cast<void>(::fchown(target, static_cast<uid_t>(-1), modelInfo.st_gid));
    struct stat now{};
    if (::fstat(target, &now) != 0)
        return lastError();
    mode_t mode = modelInfo.st_mode & 07777;
    if (now.st_uid != modelInfo.st_uid)
        mode &= ~static_cast<mode_t>(S_ISUID);
    if (now.st_gid != modelInfo.st_gid)
        mode &= ~static_cast<mode_t>(S_ISGID | S_IRWXG);
    if (const std::error_code error = copyExtendedAttributes(model, target))
        return error;
    if (::fchmod(target, mode) != 0)
        return lastError();
    return {};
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
int linkUnnamedFile(int file, int folder, const char* name)
{
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", file);
    const int linked = ::linkat(AT_FDCWD, procPath, folder, name, AT_SYMLINK_FOLLOW);
    if (linked == 0 || errno != ENOENT)
        return linked;
    // Without /proc: the direct way, open to privileged processes only.
    return ::linkat(file, "", folder, name, AT_EMPTY_PATH);
}

} // namespace

std::error_code TFile::close() noexcept
{
    const int descriptor = release();
    if (descriptor >= 0 && ::close(descriptor) != 0 && errno != EINTR)
        return lastError();
    return {};
}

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

namespace {

// Fills `buffer` through `readSome` (read or pread at the given progress)
// until it is full or the file ends; `count` is what was read.
template <typename ReadSome>
std::error_code readUntilFull(std::span<char> buffer, std::size_t& count, ReadSome readSome)
{
    count = 0;
    while (count < buffer.size()) {
        const ssize_t got = readSome(buffer.subspan(count), count);
        if (got > 0) {
            count += static_cast<std::size_t>(got);
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            return lastError();
        }
    }
    return {};
}

} // namespace

std::error_code readFile(const TFile& file, std::span<char> buffer, std::size_t& count)
{
    return readUntilFull(buffer, count, [&](std::span<char> rest, std::size_t) {
        return ::read(file.descriptor(), rest.data(), rest.size());
    });
}

std::error_code readFileAt(const TFile& file, std::uint64_t offset, std::span<char> buffer,
                           std::size_t& count)
{
    return readUntilFull(buffer, count, [&](std::span<char> rest, std::size_t done) {
        return ::pread(file.descriptor(), rest.data(), rest.size(), static_cast<off_t>(offset + done));
    });
}

std::error_code fileSize(const TFile& file, std::uint64_t& size)
{
    struct stat status{};
    if (::fstat(file.descriptor(), &status) != 0)
        return lastError();
    size = static_cast<std::uint64_t>(status.st_size);
    return {};
}

bool isSameFile(const TFile& file, const fs::path& path)
{
    struct stat open{};
    struct stat named{};
    return ::fstat(file.descriptor(), &open) == 0 && ::stat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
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

struct TReplacementFile::TGuard {
    TFileSizeSignalIgnored fileSizeSignal;
    bool removalArmed = false;
};

TReplacementFile::TReplacementFile() = default;

TReplacementFile::~TReplacementFile()
{
    discard();
}

void TReplacementFile::discard() noexcept
{
    file_.reset();
    if (!temporaryPath_.empty() && !committed_) {
        const TSignalsHeld held;
        ::unlinkat(folder_.descriptor(), temporaryPath_.filename().c_str(), 0);
        if (guard_ && guard_->removalArmed)
            removal::disarm();
        temporaryPath_.clear();
    }
    guard_.reset();
}

std::error_code TReplacementFile::create(const fs::path& finalPath, bool replacesExisting, TNaming naming)
{
    discard();
    finalPath_ = finalPath;
    replacesExisting_ = replacesExisting;
    committed_ = false;
    const fs::path folderPath = finalPath.has_parent_path() ? finalPath.parent_path() : fs::path(".");
    const std::string finalName = finalPath.filename().native();

    // Everything below works on names inside the open folder, so that only
    // the name's own length counts, never the length of the whole path.
    folder_ = TFile{::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    folderSyncable_ = static_cast<bool>(folder_);
    if (!folder_ && errno == EACCES)
        folder_ = TFile{::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
    if (!folder_)
        return lastError();
    guard_ = std::make_unique<TGuard>();

    if (naming == TNaming::unnamedWherePossible) {
        file_ = TFile{::openat(folder_.descriptor(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600)};
        if (!file_ && errno == EACCES)
            return TFileError::folderNotWritable;
        if (!file_ && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return lastError();
    }
    if (!file_) {
        long longestName = ::fpathconf(folder_.descriptor(), _PC_NAME_MAX);
        if (longestName <= 0)
            longestName = NAME_MAX;
        std::mt19937 random(std::random_device{}());
        for (int attempt = 0; attempt < 100 && !file_; ++attempt) {
            const std::string name = temporaryName(finalName, longestName, random);
            const TSignalsHeld held;
            file_ = TFile{::openat(folder_.descriptor(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
            if (!file_) {
                if (errno == EEXIST)
                    continue;
                return errno == EACCES ? make_error_code(TFileError::folderNotWritable) : lastError();
            }
            temporaryPath_ = folderPath / name;
            guard_->removalArmed = removal::arm(folder_.descriptor(), name.c_str());
        }
        if (!file_)
            return std::make_error_code(std::errc::file_exists);
    }

    if (replacesExisting) {
        struct stat target{};
        if (::fstatat(folder_.descriptor(), finalName.c_str(), &target, 0) != 0)
            return lastError();
        return copyFileSecurity(finalPath, target, file_.descriptor());
    }
    if (::fchmod(file_.descriptor(), newFileMode()) != 0)
        return lastError();
    return {};
}

std::error_code TReplacementFile::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(file_.descriptor(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::error_code TReplacementFile::commit(bool durable)
{
    if (durable) {
        if (const std::error_code error = syncFile(file_.descriptor()))
            return error;
    }
    const int folder = folder_.descriptor();
    const std::string finalName = finalPath_.filename().native();
    if (!temporaryPath_.empty()) {
        if (const std::error_code error = file_.close())
            return error;
        const std::string name = temporaryPath_.filename().native();
        const TSignalsHeld held;
        if (::renameat(folder, name.c_str(), folder, finalName.c_str()) != 0)
            return lastError();
        committed_ = true;
        if (guard_->removalArmed)
            removal::disarm();
        guard_->removalArmed = false;
        temporaryPath_.clear();
    } else {
        // A new target gets its name directly. An existing one is replaced
        // through a temporary name, within steps that no stopping signal
        // cuts apart.
        bool linked = !replacesExisting_ && linkUnnamedFile(file_.descriptor(), folder, finalName.c_str()) == 0;
        if (!linked && !replacesExisting_ && errno != EEXIST)
            return lastError();
        if (!linked) {
            long longestName = ::fpathconf(folder, _PC_NAME_MAX);
            if (longestName <= 0)
                longestName = NAME_MAX;
            std::mt19937 random(std::random_device{}());
            const TSignalsHeld held;
            for (int attempt = 0; attempt < 100 && !linked; ++attempt) {
                const std::string name = temporaryName(finalName, longestName, random);
                if (linkUnnamedFile(file_.descriptor(), folder, name.c_str()) != 0) {
                    if (errno == EEXIST)
                        continue;
                    return lastError();
                }
                if (::renameat(folder, name.c_str(), folder, finalName.c_str()) != 0) {
                    const std::error_code error = lastError();
                    ::unlinkat(folder, name.c_str(), 0);
                    return error;
                }
                linked = true;
            }
            if (!linked)
                return std::make_error_code(std::errc::file_exists);
        }
        committed_ = true;
        if (const std::error_code error = file_.close())
            return error;
    }
    guard_.reset();
    if (durable && folderSyncable_) {
        if (const std::error_code error = syncFile(folder); error && error != std::errc::invalid_argument)
            return error;
    }
    return {};
}

TTransferMemory allocateTransferMemory(std::size_t size)
{
    // A large page is 2 MiB on the common systems; memory aligned to it and
    // advised can be backed by one.
    constexpr std::size_t largePage = std::size_t{2} << 20;
    const std::size_t rounded = (size + largePage - 1) / largePage * largePage;
    auto* memory = static_cast<char*>(std::aligned_alloc(largePage, rounded));
    if (!memory)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    ::madvise(memory, rounded, MADV_HUGEPAGE);
#endif
    return TTransferMemory(memory);
}

void TTransferMemoryDeleter::operator()(char* memory) const noexcept
{
    std::free(memory);
}

std::string decodeGbkToUtf8(std::string_view gbk)
{
    std::string utf8;
    utf8.reserve(gbk.size() * 3 / 2 + 4);
    const TIconvHandle converter("UTF-8", "CP936");
    if (!converter.valid()) {
        // Without a converter, keep ASCII readable and mark everything else.
        for (const char byte : gbk) {
            if (static_cast<unsigned char>(byte) < 0x80)
                utf8 += byte;
            else
                utf8 += replacementCharacter;
        }
        return utf8;
    }

    char* input = const_cast<char*>(gbk.data());
    std::size_t inputLeft = gbk.size();
    char chunk[256];
    while (inputLeft > 0) {
        char* output = chunk;
        std::size_t outputLeft = sizeof chunk;
        const std::size_t result = iconv(converter.get(), &input, &inputLeft, &output, &outputLeft);
        utf8.append(chunk, static_cast<std::size_t>(output - chunk));
        if (result != static_cast<std::size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // An invalid or incomplete sequence: mark one byte and go on after it.
        utf8 += replacementCharacter;
        ++input;
        --inputLeft;
        iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
    }
    return utf8;
}

std::filesystem::path pathFromArgument(std::string_view argument)
{
    return std::filesystem::path(argument);
}

std::string pathForDisplay(const std::filesystem::path& path)
{
    // File names on this system are already bytes of the terminal's encoding.
    return path.string();
}

} // namespace ciku::platform
