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

} // namespace

std::error_code openStreamTarget(const fs::path& target, StreamTarget& stream)
{
    stream = {};
    const std::optional<int> descriptor = target == "-" ? 1 : descriptorReachedBy(target);
    if (descriptor) {
        const int copy = ::fcntl(*descriptor, F_DUPFD_CLOEXEC, 0);
        if (copy < 0)
            return lastError();
        stream.file = platform::TFile(copy);
        stream.isStandardOutput = *descriptor == STDOUT_FILENO;
        return {};
    }

    struct stat status {};
    if (::stat(target.c_str(), &status) != 0)
        return {}; // nothing there yet: a file to create
    if (S_ISFIFO(status.st_mode)) {
        // Waits for a reader, as the shell's "> fifo" does.
        const int file = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (file < 0)
            return lastError();
        stream.file = platform::TFile(file);
    } else if (S_ISCHR(status.st_mode)) {
        // Only a terminal: other devices stay refused as devices. Opened
        // without waiting (a serial line may wait for its carrier).
        platform::TFile file(::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (!file)
            return lastError();
        if (::isatty(file.descriptor()) == 1) {
            const int flags = ::fcntl(file.descriptor(), F_GETFL);
            if (flags < 0 || ::fcntl(file.descriptor(), F_SETFL, flags & ~O_NONBLOCK) < 0)
                return lastError();
            stream.file = std::move(file);
        }
    }
    return {};
}

} // namespace ciku::cli
