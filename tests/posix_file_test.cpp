// What the generation run does with POSIX-only kinds of files and conditions:
// permission bits, owners, extended attributes, symbolic links, pipes and
// devices, long names, signals and file size limits.
#include "entry_oracle.h"
#include "import_file.h"
#include "library_builder.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace ciku {
namespace {

namespace fs = std::filesystem;
using testing::LibraryBuilder;
using testing::ScratchFolder;
using Outcome = TConversionResult::TOutcome;
using Naming = platform::TReplacementFile::TNaming;

std::string libraryOf(std::size_t records)
{
    LibraryBuilder builder;
    for (std::size_t i = 0; i < records; ++i)
        builder.record("word" + std::to_string(i), "meaning of the word");
    return builder.bytes();
}

// Enough records for several written blocks, so that a run can be stopped half-way.
const std::string largeLibrary = libraryOf(30000);

mode_t permissionBits(const fs::path& path)
{
    struct stat info{};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Runs `body` in a child process and returns its wait status. The child ends
// with status 0 when `body` returns.
int inChild(const std::function<void()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        body();
        ::_exit(0);
    }
    int status = -1;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return status;
}

// Exit status of a child that could not become the user it needed to be.
constexpr int cannotRunAsUser = 77;

// In a child: goes on as `user`, or ends the child with cannotRunAsUser when
// it cannot, or when `folder` is out of that user's reach.
void continueAs(uid_t user, const fs::path& folder)
{
    if (::geteuid() != user &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0))
        ::_exit(cannotRunAsUser);
    if (::access(folder.c_str(), X_OK) != 0)
        ::_exit(cannotRunAsUser);
}

// Whether new files in `folder` can be made without a name.
bool unnamedFilesWork(const fs::path& folder)
{
    const int descriptor = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    ::close(descriptor);
    return true;
}

// The permission bits of the file this process has open in `folder` without
// a name or under a name other than `except`.
mode_t modeOfNewFileIn(const fs::path& folder, const fs::path& except)
{
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (error || target.parent_path() != folder || target == except)
            continue;
        struct stat info{};
        if (::stat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode))
            return info.st_mode & 07777;
    }
    ADD_FAILURE() << "no new file open in " << folder;
    return 0;
}

TEST(PosixSources, AnythingButARegularFileIsRefusedAtOnce)
{
    ScratchFolder folder;
    ASSERT_EQ(::mkfifo((folder / "pipe.gds").c_str(), 0600), 0);
    fs::create_directory(folder / "folder.gds");
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (folder / "socket.gds").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const std::map<fs::path, std::string> reasons = {
        {folder / "pipe.gds", "Is a named pipe, not a regular file"},
        {"/dev/zero", "Is a device, not a regular file"},
        {folder / "socket.gds", "Is a socket, not a regular file"},
        {folder / "folder.gds", std::make_error_code(std::errc::is_a_directory).message()},
    };
    for (const auto& [source, reason] : reasons) {
        // In a child that a blocking open or an endless read cannot hold up
        // for long, nor let fill the disk.
        const int status = inChild([&, source = source, reason = reason] {
            ::alarm(10);
            const rlimit limit{1 << 20, 1 << 20};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            TReadBuffers buffers;
            TGdsReader reader(buffers);
            if (reader.openLibrary(source) || reader.openError().message() != reason)
                ::_exit(2);
            const TConversionResult result = convertLibrary(source, folder / "out.emc", buffers);
            if (result.outcome != Outcome::sourceUnreadable || reasonText(result) != reason ||
                result.failedFile != source)
                ::_exit(3);
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << source << ": status " << status;
    }
    ::close(listening);
    EXPECT_EQ(folder.listing(), "folder.gds pipe.gds socket.gds");
}

TEST(PosixSources, LibraryReplacedDuringTheRunIsReadToItsEnd)
{
    ScratchFolder folder;
    const fs::path library = folder / "lib.gds";
    testing::writeFile(library, largeLibrary);
    const std::string otherLibrary = LibraryBuilder().record("other", "library").bytes() + libraryOf(30000);

    TConversionOptions options;
    bool replaced = false;
    options.onProgress = [&](std::size_t) {
        if (replaced)
            return;
        // As an editor or a copy tool replaces a file: a new one moved over it.
        testing::writeFile(folder / "new.gds", otherLibrary);
        fs::rename(folder / "new.gds", library);
        replaced = true;
    };
    TReadBuffers buffers;
    ASSERT_TRUE(convertLibrary(library, folder / "out.emc", buffers, options).succeeded());
    ASSERT_TRUE(replaced);
    EXPECT_TRUE(testing::readFile(folder / "out.emc") == oracle::importFileFor(largeLibrary))
        << "the import file is not that of the library the run started with";
}

// Cut short in place while it is read, a large library (read in chunks at
// their own offsets) gives no import file at all rather than a short one.
TEST(PosixSources, LibraryCutShortDuringTheRunFailsAndLeavesTheTarget)
{
    ScratchFolder folder;
    const fs::path library = folder / "lib.gds";
    testing::writeFile(library, libraryOf(50000));
    testing::writeFile(folder / "out.emc", "old");

    TConversionOptions options;
    options.onProgress = [&](std::size_t) {
        if (fs::file_size(library) > libraryHeaderSize + 100 * libraryRecordSize)
            fs::resize_file(library, libraryHeaderSize + 100 * libraryRecordSize);
    };
    TReadBuffers buffers;
    const TConversionResult result = convertLibrary(library, folder / "out.emc", buffers, options);
    EXPECT_EQ(result.outcome, Outcome::sourceUnreadable);
    EXPECT_EQ(result.reason, make_error_code(TFileError::sizeChanged));
    EXPECT_EQ(testing::readFile(folder / "out.emc"), "old");
    EXPECT_EQ(folder.listing(), "lib.gds out.emc");
}

TEST(PosixTargets, ReplacedTargetKeepsItsPermissions)
{
    ScratchFolder folder;
    testing::writeFile(folder / "lib.gds", libraryOf(2));
    for (const mode_t mode : {0600, 0640, 0604, 0660}) {
        testing::writeFile(folder / "out.emc", "old");
        ASSERT_EQ(::chmod((folder / "out.emc").c_str(), mode), 0);
        TReadBuffers buffers;
        ASSERT_TRUE(convertLibrary(folder / "lib.gds", folder / "out.emc", buffers).succeeded());
        EXPECT_EQ(permissionBits(folder / "out.emc"), mode);
    }
}

TEST(PosixTargets, NewTargetGetsTheUsualPermissions)
{
    ScratchFolder folder;
    testing::writeFile(folder / "lib.gds", libraryOf(1));
    for (const auto& [mask, expected] : {std::pair<mode_t, mode_t>{022, 0644}, {077, 0600}, {002, 0664}}) {
        fs::remove(folder / "out.emc");
        const mode_t previous = ::umask(mask);
        TReadBuffers buffers;
        const bool converted = convertLibrary(folder / "lib.gds", folder / "out.emc", buffers).succeeded();
        ::umask(previous);
        ASSERT_TRUE(converted);
        EXPECT_EQ(permissionBits(folder / "out.emc"), expected) << "umask " << mask;
    }
}

// The new file has the target's permissions before its first byte, however
// it is made.
class NewFilePermissions : public ::testing::TestWithParam<Naming> {};

TEST_P(NewFilePermissions, AreTheTargetsBeforeTheFirstByte)
{
    ScratchFolder folder;
    if (GetParam() == Naming::unnamedWherePossible && !unnamedFilesWork(folder.path()))
        GTEST_SKIP() << "the file system of " << folder.path() << " makes no unnamed files";
    const fs::path target = folder / "out.emc";
    for (const mode_t mode : {0600, 0640}) {
        testing::writeFile(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        platform::TReplacementFile file;
        ASSERT_FALSE(file.create(target, true, GetParam()));
        if (GetParam() == Naming::named)
            EXPECT_EQ(permissionBits(file.temporaryPath()), mode);
        else
            EXPECT_EQ(modeOfNewFileIn(folder.path(), target), mode);
    }
    const mode_t previous = ::umask(022);
    fs::remove(target);
    platform::TReplacementFile file;
    const std::error_code created = file.create(target, false, GetParam());
    ::umask(previous);
    ASSERT_FALSE(created);
    EXPECT_EQ(GetParam() == Naming::named ? permissionBits(file.temporaryPath()) : modeOfNewFileIn(folder.path(), target),
              0644u);
}

INSTANTIATE_TEST_SUITE_P(Namings, NewFilePermissions, ::testing::Values(Naming::unnamedWherePossible, Naming::named),
                         [](const auto& info) {
                             return std::string(info.param == Naming::named ? "Named" : "Unnamed");
                         });

std::map<std::string, std::string> extendedAttributes(const fs::path& path)
{
    std::map<std::string, std::string> attributes;
    std::string names(65536, '\0');
    const ssize_t size = ::listxattr(path.c_str(), names.data(), names.size());
    EXPECT_GE(size, 0) << path;
    for (std::size_t at = 0; size > 0 && at < static_cast<std::size_t>(size); at += std::strlen(names.data() + at) + 1) {
        std::string value(65536, '\0');
        const ssize_t length = ::getxattr(path.c_str(), names.data() + at, value.data(), value.size());
        value.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
        attributes[names.data() + at] = value;
    }
    return attributes;
}

TEST(PosixTargets, ReplacedTargetKeepsItsExtendedAttributes)
{
    ScratchFolder folder;
    testing::writeFile(folder / "lib.gds", libraryOf(2));
    const fs::path target = folder / "out.emc";
    testing::writeFile(target, "old");
    if (::setxattr(target.c_str(), "user.origin", "kept", 4, 0) != 0)
        GTEST_SKIP() << "the file system of " << folder.path() << " takes no user attributes";
    ASSERT_EQ(::setxattr(target.c_str(), "user.empty", "", 0, 0), 0);
    const auto before = extendedAttributes(target);

    TReadBuffers buffers;
    ASSERT_TRUE(convertLibrary(folder / "lib.gds", target, buffers).succeeded());
    EXPECT_EQ(extendedAttributes(target), before);
}

TEST(PosixTargets, ReplacedTargetKeepsOwnerGroupAndAccessControlList)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file another owner needs root";
    ScratchFolder folder;
    testing::writeFile(folder / "lib.gds", libraryOf(2));
    const fs::path target = folder / "out.emc";
    testing::writeFile(target, "old");
    ASSERT_EQ(::chown(target.c_str(), 1234, 5678), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const std::string setAcl = "setfacl -m u:4321:rw,g:8765:r " + target.string() + " 2>/dev/null";
    const bool withAcl = std::system(setAcl.c_str()) == 0;
    struct stat before{};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    const auto attributesBefore = extendedAttributes(target);

    TReadBuffers buffers;
    ASSERT_TRUE(convertLibrary(folder / "lib.gds", target, buffers).succeeded());
    struct stat after{};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, 1234u);
    EXPECT_EQ(after.st_gid, 5678u);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(extendedAttributes(target), attributesBefore);
    if (withAcl)
        EXPECT_EQ(extendedAttributes(target).count("system.posix_acl_access"), 1u);
    else
        GTEST_SKIP() << "owner and group checked; no access control list (setfacl missing or not supported)";
}

TEST(PosixTargets, GroupThatCannotBeKeptTakesItsAccessAlong)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a target of a group its user is not in needs root to set up";
    ScratchFolder folder;
    testing::writeFile(folder / "lib.gds", libraryOf(2));
    const fs::path target = folder / "out.emc";
    testing::writeFile(target, "old");
    constexpr uid_t user = 65534;
    ASSERT_EQ(::chown(folder.path().c_str(), user, user), 0);
    ASSERT_EQ(::chown(target.c_str(), user, 5678), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0664), 0);

    // Converted by that user, who may not give a file group 5678.
    const int status = inChild([&] {
        continueAs(user, folder.path());
        TReadBuffers buffers;
        ::_exit(convertLibrary(folder / "lib.gds", target, buffers).succeeded() ? 0 : 1);
    });
    if (WIFEXITED(status) && WEXITSTATUS(status) == cannotRunAsUser)
        GTEST_SKIP() << "user " << user << " cannot reach " << folder.path();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    struct stat after{};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, user);
    EXPECT_NE(after.st_gid, 5678u);
    EXPECT_EQ(after.st_mode & 07777, 0604u) << "the new group must not get what group 5678 had";
}

TEST(PosixTargets, PipeIsNotReplaced)
{
    ScratchFolder folder;
    testing::writeFile(folder / "lib.gds", libraryOf(1));
    ASSERT_EQ(::mkfifo((folder / "pipe.emc").c_str(), 0600), 0);

    TReadBuffers buffers;
    const TConversionResult result = convertLibrary(folder / "lib.gds", folder / "pipe.emc", buffers);
    EXPECT_EQ(result.outcome, Outcome::targetNotReplaceable);
    EXPECT_EQ(reasonText(result), "Is a named pipe, not a regular file");
    EXPECT_TRUE(fs::is_fifo(folder / "pipe.emc"));
    EXPECT_EQ(folder.listing(), "lib.gds pipe.emc");
}

TEST(PosixTargets, SymbolicLinkToTheSourceIsRefused)
{
    ScratchFolder folder;
    const std::string library = libraryOf(3);
    testing::writeFile(folder / "lib.gds", library);
    fs::create_symlink(folder / "lib.gds", folder / "link.emc");

    TReadBuffers buffers;
    EXPECT_EQ(convertLibrary(folder / "lib.gds", folder / "link.emc", buffers).outcome, Outcome::targetIsSource);
    EXPECT_EQ(convertLibrary(folder / "link.emc", folder / "lib.gds", buffers).outcome, Outcome::targetIsSource);
    EXPECT_EQ(testing::readFile(folder / "lib.gds"), library);
    EXPECT_TRUE(fs::is_symlink(folder / "link.emc"));
}

TEST(PosixTargets, SymbolicLinkTargetIsWrittenThrough)
{
    ScratchFolder folder;
    testing::writeFile(folder / "lib.gds", libraryOf(1));
    fs::create_directory(folder / "real");
    testing::writeFile(folder / "real" / "out.emc", "old");
    fs::create_symlink(folder / "real" / "out.emc", folder / "link.emc");

    TReadBuffers buffers;
    ASSERT_TRUE(convertLibrary(folder / "lib.gds", folder / "link.emc", buffers).succeeded());
    EXPECT_TRUE(fs::is_symlink(folder / "link.emc"));
    EXPECT_EQ(testing::readFile(folder / "real" / "out.emc").substr(0, 5), "<chk:");
    EXPECT_EQ(folder.listing(), "lib.gds link.emc real");
}

TEST(PosixTargets, DanglingSymbolicLinkIsNamedAsOne)
{
    ScratchFolder folder;
    testing::writeFile(folder / "lib.gds", libraryOf(1));
    fs::create_symlink(folder / "missing" / "out.emc", folder / "link.emc");

    TReadBuffers buffers;
    const TConversionResult result = convertLibrary(folder / "lib.gds", folder / "link.emc", buffers);
    EXPECT_EQ(result.outcome, Outcome::targetNotReplaceable);
    EXPECT_EQ(result.failedFile, folder / "link.emc");
    EXPECT_EQ(reasonText(result), "Dangling symbolic link (the file it points to does not exist)");
    EXPECT_EQ(folder.listing(), "lib.gds link.emc");
}

TEST(PosixTargets, FolderThatIsNotWritableIsNamed)
{
    ScratchFolder folder;
    testing::writeFile(folder / "lib.gds", libraryOf(1));
    fs::create_directory(folder / "locked");
    testing::writeFile(folder / "locked" / "old.emc", "old");
    // Root may write into any folder: as root, the run is made by an ordinary user.
    const uid_t user = ::geteuid() == 0 ? 65534 : ::geteuid();
    ASSERT_EQ(::chown((folder / "locked").c_str(), user, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chown((folder / "locked" / "old.emc").c_str(), user, static_cast<gid_t>(-1)), 0);
    fs::permissions(folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);

    for (const char* name : {"new.emc", "old.emc"}) {
        const int status = inChild([&] {
            continueAs(user, folder.path());
            TReadBuffers buffers;
            const TConversionResult result = convertLibrary(folder / "lib.gds", folder / "locked" / name, buffers);
            const bool named = result.outcome == Outcome::writeFailed && result.failedFile == folder / "locked" &&
                               reasonText(result) == "Permission denied (the folder is not writable)";
            ::_exit(named ? 0 : 1);
        });
        if (WIFEXITED(status) && WEXITSTATUS(status) == cannotRunAsUser)
            GTEST_SKIP() << "user " << user << " cannot reach " << folder.path();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << ": status " << status;
    }
    EXPECT_EQ(testing::readFile(folder / "locked" / "old.emc"), "old");
}

// Names up to the longest the system allows, in a folder whose path is near
// the path length limit; a temporary name is never longer than allowed.
TEST(PosixTargets, LongestNamesConvert)
{
    ScratchFolder folder;
    testing::writeFile(folder / "lib.gds", libraryOf(2));
    fs::path deep = folder.path();
    while (deep.native().size() + 200 + 1 + 255 < PATH_MAX - 1)
        deep /= std::string(200, 'd');
    fs::create_directories(deep);
    for (const fs::path& place : {folder.path(), deep}) {
        for (const std::size_t length : {244u, 250u, 255u}) {
            const fs::path target = place / std::string(length, 'n');
            for (int time = 0; time < 2; ++time) { // new, then replaced
                TReadBuffers buffers;
                const TConversionResult result = convertLibrary(folder / "lib.gds", target, buffers);
                EXPECT_TRUE(result.succeeded()) << length << " bytes: " << reasonText(result);
            }
            platform::TReplacementFile named;
            EXPECT_FALSE(named.create(target, true, Naming::named)) << length;
            EXPECT_EQ(named.temporaryPath().filename().native().size(), 255u) << length;
        }
    }
}

// Runs the conversion of a large library into `target` in a child that
// `interrupt` stops after its first block was written; returns the wait status.
int interruptedRun(const fs::path& source, const fs::path& target, const std::function<void()>& interrupt)
{
    return inChild([&] {
        TConversionOptions options;
        options.onProgress = [&](std::size_t) { interrupt(); };
        TReadBuffers buffers;
        ::_exit(convertLibrary(source, target, buffers, options).succeeded() ? 0 : 1);
    });
}

class StoppingSignal : public ::testing::TestWithParam<int> {};

TEST_P(StoppingSignal, LeavesNoTemporaryFileAndTheOldTarget)
{
    const int signal = GetParam();
    ScratchFolder folder;
    testing::writeFile(folder / "lib.gds", largeLibrary);
    testing::writeFile(folder / "old.emc", "old");
    for (const char* target : {"old.emc", "new.emc"}) {
        const int status = interruptedRun(folder / "lib.gds", folder / target, [&] { ::raise(signal); });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << target << ": status " << status;
    }

    // The same with a named temporary file, which the signal must remove.
    const int status = inChild([&] {
        platform::TReplacementFile file;
        if (file.create(folder / "old.emc", true, Naming::named) || file.write("partial"))
            ::_exit(2);
        ::raise(signal);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "named: status " << status;

    EXPECT_EQ(folder.listing(), "lib.gds old.emc");
    EXPECT_EQ(testing::readFile(folder / "old.emc"), "old");
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppingSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(PosixInterruptions, KilledRunLeavesNothingWhereUnnamedFilesWork)
{
    ScratchFolder folder;
    if (!unnamedFilesWork(folder.path()))
        GTEST_SKIP() << "the file system of " << folder.path() << " makes no unnamed files";
    testing::writeFile(folder / "lib.gds", largeLibrary);
    testing::writeFile(folder / "old.emc", "old");
    for (const char* target : {"old.emc", "new.emc"}) {
        const int status = interruptedRun(folder / "lib.gds", folder / target, [] { ::raise(SIGKILL); });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << target << ": status " << status;
    }
    EXPECT_EQ(folder.listing(), "lib.gds old.emc");
    EXPECT_EQ(testing::readFile(folder / "old.emc"), "old");
}

TEST(PosixInterruptions, IgnoredHangUpLetsTheRunFinish)
{
    ScratchFolder folder;
    testing::writeFile(folder / "lib.gds", largeLibrary);
    const int status = interruptedRun(folder / "lib.gds", folder / "out.emc", [] {
        ::signal(SIGHUP, SIG_IGN); // as under nohup
        ::raise(SIGHUP);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(testing::readFile(folder / "out.emc") == oracle::importFileFor(largeLibrary));
}

// Runs the conversion in a child whose files may not grow past `fileSizeLimit`
// bytes, with SIGXFSZ as it comes by default; returns what the child reported.
TConversionResult::TOutcome convertWithFileSizeLimit(const fs::path& source, const fs::path& target,
                                                     rlim_t fileSizeLimit)
{
    const int status = inChild([&] {
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        TReadBuffers buffers;
        const TConversionResult result = convertLibrary(source, target, buffers);
        const bool tooLarge = result.reason == std::errc::file_too_large;
        ::_exit(static_cast<int>(result.outcome) * 2 + (tooLarge ? 1 : 0));
    });
    EXPECT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status) % 2, 1) << "the reason is not 'File too large'";
    return static_cast<TConversionResult::TOutcome>(WEXITSTATUS(status) / 2);
}

class FullDisk : public ::testing::TestWithParam<std::pair<std::size_t, rlim_t>> {};

TEST_P(FullDisk, ReportsFailureAndLeavesNoPartialFile)
{
    const auto [records, fileSizeLimit] = GetParam();
    ScratchFolder folder;
    testing::writeFile(folder / "lib.gds", libraryOf(records));
    testing::writeFile(folder / "old.emc", "old");

    EXPECT_EQ(convertWithFileSizeLimit(folder / "lib.gds", folder / "new.emc", fileSizeLimit),
              Outcome::writeFailed);
    EXPECT_EQ(convertWithFileSizeLimit(folder / "lib.gds", folder / "old.emc", fileSizeLimit),
              Outcome::writeFailed);
    EXPECT_EQ(testing::readFile(folder / "old.emc"), "old");
    EXPECT_EQ(folder.listing(), "lib.gds old.emc");
}

// A small file fails at its only write; a large one part-way through.
INSTANTIATE_TEST_SUITE_P(Sizes, FullDisk,
                         ::testing::Values(std::pair<std::size_t, rlim_t>{3, 300},
                                           std::pair<std::size_t, rlim_t>{60000, 1 << 20}));

} // namespace
} // namespace ciku
