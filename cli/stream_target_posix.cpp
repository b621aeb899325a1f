#include "stream_target.h"

#include <charconv>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ciku::cli {

namespace {

namespace fs = std::filesystem;

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

// The descriptor that `path` names without a link in between: N for
// /dev/fd/N or /proc/self/fd/N, however their folder is spelled.
std::optional<int> descriptorNamedBy(const fs::path& path)
{
    std::error_code error;
    const fs::path folder = fs::canonical(path.parent_path(), error);
    const fs::path ownFolder = fs::path("/proc") / std::to_string(::getpid()) / "fd";
    if (error || (folder != ownFolder && folder != "/dev/fd"))
        return std::nullopt;
    const std::string name = path.filename().string();
    int descriptor = -1;
    const auto [end, problem] = std::from_chars(name.data(), name.data() + name.size(), descriptor);
    if (name.empty() || problem != std::errc() || end != name.data() + name.size())
        return std::nullopt;
    return descriptor;
}

// The descriptor that `target` names, following its links one by one as the
// system would: /dev/stdout is a link to /proc/self/fd/1, whose own "link"
// leads on to whatever that descriptor is open on (a log file, say).
std::optional<int> descriptorReachedBy(fs::path path)
{
    constexpr int mostLinks = 40; // as many as the system follows
    for (int link = 0; link <= mostLinks; ++link) {
        if (const std::optional<int> descriptor = descriptorNamedBy(path))
            return descriptor;
        std::error_code error;
        if (!fs::is_symlink(path, error))
            return std::nullopt;
        const fs::path destination = fs::read_symlink(path, error);
        if (error)
            return std::nullopt;
        path = destination.is_absolute() ? destination : path.parent_path() / destination;
    }
    return std::nullopt;
}

std::error_code duplicateDescriptor(int descriptor, TStreamTarget& stream)
{
    const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return lastError();
    stream.file = platform::TFile(copy);
    stream.isStandardOutput = descriptor == STDOUT_FILENO;
    return {};
}

} // namespace

std::error_code openStreamTarget(const fs::path& target, TStreamTarget& stream)
{
    stream = {};
    if (target == "-")
        return duplicateDescriptor(STDOUT_FILENO, stream);
    // The rule for links in shared folders comes before anything is opened,
    // whatever kind of file the target turns out to be.
    fs::path resolved;
    if (const std::error_code error = platform::followTrustedLinks(target, resolved))
        return error;
    if (const std::optional<int> descriptor = descriptorReachedBy(target))
        return duplicateDescriptor(*descriptor, stream);

    struct stat status {};
    if (::lstat(resolved.c_str(), &status) != 0 || !(S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)))
        return {}; // a file to create or replace, or what replacing it reports
    // Another user's pipe or terminal planted in a shared folder is theirs to read.
    if (const std::error_code refused = platform::checkStreamMayBeWritten(resolved))
        return refused;
    // No link is followed any more: what was checked is what gets opened.
    constexpr int flags = O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;
    platform::TFile file;
    if (S_ISFIFO(status.st_mode)) {
        // Waits for a reader, as the shell's "> fifo" does.
        file = platform::TFile(::open(resolved.c_str(), flags));
    } else {
        // Only a terminal: other devices stay refused as devices. Opened
        // without waiting (a serial line may wait for its carrier).
        file = platform::TFile(::open(resolved.c_str(), flags | O_NONBLOCK));
        if (file && ::isatty(file.descriptor()) != 1)
            return {};
    }
    if (!file)
        return lastError();
    const int fileFlags = ::fcntl(file.descriptor(), F_GETFL);
    if (fileFlags < 0 || ::fcntl(file.descriptor(), F_SETFL, fileFlags & ~O_NONBLOCK) < 0)
        return lastError();
    stream.file = std::move(file);
    return {};
}

} // namespace ciku::cli
