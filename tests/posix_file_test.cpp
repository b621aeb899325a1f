// What the generation run does with POSIX-only kinds of files and conditions:
// permission bits, owners, extended attributes, symbolic links, pipes and
// devices, long names, a killed run and file size limits.
#include "child_process.h"
#include "command_run.h"
#include "failure_text.h"
#include "formats/anki_package_file.h"
#include "formats/emc_file.h"
#include "anki_package_reader.h"
#include "entry_oracle.h"
#include "interrupting_format.h"
#include "library_builder.h"
#include "platform/platform.h"
#include "program_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sched.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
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
using test_support::inChild;
using test_support::interruptedRun;
using test_support::LibraryBuilder;
using test_support::ScratchFolder;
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
            if (result.outcome != Outcome::sourceUnreadable || cli::reasonText(result) != reason ||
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
    test_support::writeFile(library, largeLibrary);
    const std::string otherLibrary = LibraryBuilder().record("other", "library").bytes() + libraryOf(30000);

    // As an editor or a copy tool replaces a file: a new one moved over it.
    test_support::InterruptingFormat format(1000, [&] {
        test_support::writeFile(folder / "new.gds", otherLibrary);
        fs::rename(folder / "new.gds", library);
    });
    TReadBuffers buffers;
    ASSERT_TRUE(convertLibrary(library, folder / "out.emc", format, buffers).succeeded());
    EXPECT_EQ(test_support::readFile(library), otherLibrary);
    EXPECT_TRUE(test_support::readFile(folder / "out.emc") == oracle::importFileFor(largeLibrary))
        << "the import file is not that of the library the run started with";
}

// A library written to in place while it is read could give a mix of two
// libraries: the run fails and leaves the target as it was, whether the
// change came while reading (a large library) or after the last read (a small
// one, read whole before its first entry is written).
TEST(PosixSources, LibraryChangedInPlaceDuringTheRunFailsAndLeavesTheTarget)
{
    struct Change {
        const char* name;
        std::function<void(const fs::path& library)> apply;
    };
    const std::vector<Change> changes = {
        {"copied over (cp)",
         [](const fs::path& library) {
             // The same size, other bytes: only the change time tells.
             std::string other = test_support::readFile(library);
             std::replace(other.begin(), other.end(), 'w', 'W');
             std::ofstream(library, std::ios::binary | std::ios::in | std::ios::out) << other;
         }},
        {"cut short (truncate)",
         [](const fs::path& library) { fs::resize_file(library, libraryHeaderSize + 2 * libraryRecordSize); }},
        {"records appended",
         [](const fs::path& library) {
             std::ofstream(library, std::ios::binary | std::ios::app) << libraryOf(100).substr(libraryHeaderSize);
         }},
    };
    for (const std::size_t records : {3u, 30000u}) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::to_string(records) + " records, " + change.name);
            ScratchFolder folder;
            const fs::path library = folder / "lib.gds";
            test_support::writeFile(library, libraryOf(records));
            test_support::writeFile(folder / "old.emc", "old");
            // Past the coarsest clock tick of a file system, so that the
            // change time moves even where timestamps are coarse.
            ::usleep(20000);
            for (const char* target : {"old.emc", "new.emc"}) {
                test_support::writeFile(library, libraryOf(records));
                ::usleep(20000);
                test_support::InterruptingFormat format(records / 2, [&] { change.apply(library); });
                TReadBuffers buffers;
                const TConversionResult result = convertLibrary(library, folder / target, format, buffers);
                EXPECT_EQ(result.outcome, Outcome::sourceUnreadable) << target;
                EXPECT_EQ(result.failedFile, library);
                EXPECT_EQ(cli::reasonText(result), "The library changed while it was read");
            }
            EXPECT_EQ(test_support::readFile(folder / "old.emc"), "old");
            EXPECT_EQ(folder.listing(), "lib.gds old.emc");
        }
    }
}

// A file that says it is regular but never ends is read only as far as the
// size it had when opened.
TEST(PosixSources, SizeAtOpeningBoundsEveryRead)
{
    ScratchFolder folder;
    const fs::path target = folder / "out.emc";
    ScratchFolder logs;
    const test_support::ProgramRun run = test_support::runProgram({"-o", target.string(), "/proc/self/pagemap"}, logs / "err",
                                                        [] {
                                                            ::alarm(10);
                                                            const rlimit limit{1 << 20, 1 << 20};
                                                            ::setrlimit(RLIMIT_FSIZE, &limit);
                                                        });
    EXPECT_EQ(run.status, 0) << run.err << " signal " << run.signal;
    EXPECT_EQ(test_support::readFile(target), importFileHeader());
}

TEST(PosixTargets, ReplacedTargetKeepsItsPermissions)
{
    ScratchFolder folder;
    test_support::writeFile(folder / "lib.gds", libraryOf(2));
    for (const mode_t mode : {0600, 0640, 0604, 0660}) {
        test_support::writeFile(folder / "out.emc", "old");
        ASSERT_EQ(::chmod((folder / "out.emc").c_str(), mode), 0);
        TReadBuffers buffers;
        ASSERT_TRUE(convertLibrary(folder / "lib.gds", folder / "out.emc", buffers).succeeded());
        EXPECT_EQ(permissionBits(folder / "out.emc"), mode);
    }
}

// A new target gets what any new file in its folder gets: the bits the umask
// leaves, or what the folder's default access control list gives.
TEST(PosixTargets, NewTargetGetsWhatAnyNewFileThereGets)
{
    struct Case {
        mode_t umask;
        const char* defaultAcl; // for setfacl -d -m, or nullptr
    };
    const std::vector<Case> cases = {{022, nullptr}, {077, nullptr}, {002, nullptr}, {077, "u:nobody:rw"}};
    for (const Case& c : cases) {
        SCOPED_TRACE("umask " + std::to_string(c.umask) + (c.defaultAcl ? std::string(" acl ") + c.defaultAcl : ""));
        ScratchFolder folder;
        test_support::writeFile(folder / "lib.gds", libraryOf(1));
        if (c.defaultAcl) {
            const std::string setAcl =
                "setfacl -d -m " + std::string(c.defaultAcl) + " " + folder.path().string() + " 2>/dev/null";
            if (std::system(setAcl.c_str()) != 0) {
                std::cout << "skipped: no default access control list here (setfacl missing or not supported)\n";
                continue;
            }
        }
        ScratchFolder logs;
        const test_support::ProgramRun run =
            test_support::runProgram({"-o", (folder / "out.emc").string(), (folder / "lib.gds").string()},
                                logs / "err", [&] { ::umask(c.umask); });
        ASSERT_EQ(run.status, 0) << run.err;
        // What touch would have made.
        const mode_t previous = ::umask(c.umask);
        ::close(::open((folder / "touched").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
        ::umask(previous);
        EXPECT_EQ(permissionBits(folder / "out.emc"), permissionBits(folder / "touched"));
        EXPECT_EQ(extendedAttributes(folder / "out.emc"), extendedAttributes(folder / "touched"));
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
        test_support::writeFile(target, "old");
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

TEST(PosixTargets, ReplacedTargetKeepsItsExtendedAttributes)
{
    ScratchFolder folder;
    test_support::writeFile(folder / "lib.gds", libraryOf(2));
    const fs::path target = folder / "out.emc";
    test_support::writeFile(target, "old");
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
    test_support::writeFile(folder / "lib.gds", libraryOf(2));
    const fs::path target = folder / "out.emc";
    test_support::writeFile(target, "old");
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
    test_support::writeFile(folder / "lib.gds", libraryOf(2));
    const fs::path target = folder / "out.emc";
    test_support::writeFile(target, "old");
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
    test_support::writeFile(folder / "lib.gds", libraryOf(1));
    ASSERT_EQ(::mkfifo((folder / "pipe.emc").c_str(), 0600), 0);

    TReadBuffers buffers;
    const TConversionResult result = convertLibrary(folder / "lib.gds", folder / "pipe.emc", buffers);
    EXPECT_EQ(result.outcome, Outcome::targetNotReplaceable);
    EXPECT_EQ(cli::reasonText(result), "Is a named pipe, not a regular file");
    EXPECT_TRUE(fs::is_fifo(folder / "pipe.emc"));
    EXPECT_EQ(folder.listing(), "lib.gds pipe.emc");
}

TEST(PosixTargets, SymbolicLinkToTheSourceIsRefused)
{
    ScratchFolder folder;
    const std::string library = libraryOf(3);
    test_support::writeFile(folder / "lib.gds", library);
    fs::create_symlink(folder / "lib.gds", folder / "link.emc");

    TReadBuffers buffers;
    EXPECT_EQ(convertLibrary(folder / "lib.gds", folder / "link.emc", buffers).outcome, Outcome::targetIsSource);
    EXPECT_EQ(convertLibrary(folder / "link.emc", folder / "lib.gds", buffers).outcome, Outcome::targetIsSource);
    EXPECT_EQ(test_support::readFile(folder / "lib.gds"), library);
    EXPECT_TRUE(fs::is_symlink(folder / "link.emc"));
}

TEST(PosixTargets, SymbolicLinkTargetIsWrittenThrough)
{
    ScratchFolder folder;
    test_support::writeFile(folder / "lib.gds", libraryOf(1));
    fs::create_directory(folder / "real");
    test_support::writeFile(folder / "real" / "out.emc", "old");
    fs::create_symlink(folder / "real" / "out.emc", folder / "link.emc");

    TReadBuffers buffers;
    ASSERT_TRUE(convertLibrary(folder / "lib.gds", folder / "link.emc", buffers).succeeded());
    EXPECT_TRUE(fs::is_symlink(folder / "link.emc"));
    EXPECT_EQ(test_support::readFile(folder / "real" / "out.emc").substr(0, 5), "<chk:");
    EXPECT_EQ(folder.listing(), "lib.gds link.emc real");
}

TEST(PosixTargets, DanglingSymbolicLinkIsNamedAsOne)
{
    ScratchFolder folder;
    test_support::writeFile(folder / "lib.gds", libraryOf(1));
    fs::create_symlink(folder / "missing" / "out.emc", folder / "link.emc");

    TReadBuffers buffers;
    const TConversionResult result = convertLibrary(folder / "lib.gds", folder / "link.emc", buffers);
    EXPECT_EQ(result.outcome, Outcome::targetNotReplaceable);
    EXPECT_EQ(result.failedFile, folder / "link.emc");
    EXPECT_EQ(cli::reasonText(result), "Dangling symbolic link (the file it points to does not exist)");
    EXPECT_EQ(folder.listing(), "lib.gds link.emc");
}

TEST(PosixTargets, FolderThatIsNotWritableIsNamed)
{
    ScratchFolder folder;
    test_support::writeFile(folder / "lib.gds", libraryOf(1));
    fs::create_directory(folder / "locked");
    test_support::writeFile(folder / "locked" / "old.emc", "old");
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
                               cli::reasonText(result) == "Permission denied (the folder is not writable)";
            ::_exit(named ? 0 : 1);
        });
        if (WIFEXITED(status) && WEXITSTATUS(status) == cannotRunAsUser)
            GTEST_SKIP() << "user " << user << " cannot reach " << folder.path();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << ": status " << status;
    }
    EXPECT_EQ(test_support::readFile(folder / "locked" / "old.emc"), "old");
}

// Names up to the longest the system allows, in a folder whose path is near
// the path length limit; a temporary name is never longer than allowed.
TEST(PosixTargets, LongestNamesConvert)
{
    ScratchFolder folder;
    test_support::writeFile(folder / "lib.gds", libraryOf(2));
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
                EXPECT_TRUE(result.succeeded()) << length << " bytes: " << cli::reasonText(result);
            }
            platform::TReplacementFile named;
            EXPECT_FALSE(named.create(target, true, Naming::named)) << length;
            EXPECT_EQ(named.temporaryPath().filename().native().size(), 255u) << length;
        }
    }
}

// A symbolic link in a folder that everyone may write to and whose sticky bit
// keeps each user's files their own (/tmp) is followed only when it belongs
// to the user or to the folder's owner: anyone else may have planted it.
TEST(PosixTargets, LinkInASharedStickyFolderIsFollowedOnlyWhenTrusted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "links of other users need root to set up";
    constexpr uid_t other = 65534;
    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
    };
    const std::vector<Case> cases = {
        {"another user's link in a shared sticky folder", 01777, 0, other, false},
        {"the user's own link there", 01777, 0, 0, true},
        {"the folder owner's link there", 01777, other, other, true},
        {"another user's link in a shared folder without the sticky bit", 0777, 0, other, true},
        {"another user's link in a sticky folder only its owner writes", 01755, 0, other, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        test_support::writeFile(folder / "lib.gds", libraryOf(1));
        fs::create_directory(folder / "shared");
        ASSERT_EQ(::chown((folder / "shared").c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod((folder / "shared").c_str(), c.folderMode), 0);
        test_support::writeFile(folder / "victim", "precious");
        const fs::path link = folder / "shared" / "out.emc";
        fs::create_symlink(folder / "victim", link);
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);

        const test_support::CommandRun run = test_support::runCommand({"-o", link.string(), (folder / "lib.gds").string()});
        if (c.followed) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(test_support::readFile(folder / "victim"), oracle::importFileFor(libraryOf(1)));
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find(link.string() + ": Refusing to follow a symbolic link in a shared sticky folder "
                                                   "that belongs to neither you nor the folder's owner"),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(test_support::readFile(folder / "victim"), "precious");
        }
        EXPECT_TRUE(fs::is_symlink(link));
    }
}

// What another user plants in a shared sticky folder (/tmp) never receives
// the import file, whatever kind of file it leads to and wherever on the path
// the link sits: a link to their pipe, a link to their folder in the middle of
// the path, their own pipe under the target's name. What the user or the
// folder's owner put there, and any folder that is not shared and sticky, is
// written as before.
TEST(PosixTargets, WhatAnotherUserPlantsInASharedStickyFolderGetsNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of other users need root to set up";
    constexpr uid_t other = 65534;
    enum class Planted { linkToTheirPipe, linkToTheirFolder, pipe };
    struct Case {
        const char* name;
        Planted planted;
        uid_t plantedBy;
        mode_t folderMode;
        uid_t folderOwner;
        const char* refusal; // nullptr: written
    };
    const char* const linkRefusal = "Refusing to follow a symbolic link in a shared sticky folder that belongs to "
                                    "neither you nor the folder's owner";
    const char* const pipeRefusal = "Refusing to write to a pipe or terminal in a shared sticky folder that belongs "
                                    "to neither you nor the folder's owner";
    const std::vector<Case> cases = {
        {"another user's link to their pipe", Planted::linkToTheirPipe, other, 01777, 0, linkRefusal},
        {"another user's link to their folder, in the middle of the path", Planted::linkToTheirFolder, other, 01777, 0,
         linkRefusal},
        {"another user's pipe", Planted::pipe, other, 01777, 0, pipeRefusal},
        {"the user's own link to a pipe", Planted::linkToTheirPipe, 0, 01777, 0, nullptr},
        {"the user's own link to a folder, in the middle", Planted::linkToTheirFolder, 0, 01777, 0, nullptr},
        {"the user's own pipe", Planted::pipe, 0, 01777, 0, nullptr},
        {"the folder owner's pipe", Planted::pipe, other, 01777, other, nullptr},
        {"the folder owner's link to a folder", Planted::linkToTheirFolder, other, 01777, other, nullptr},
        {"another user's pipe in a shared folder without the sticky bit", Planted::pipe, other, 0777, 0, nullptr},
        {"another user's link in a sticky folder only its owner writes", Planted::linkToTheirFolder, other, 01755, 0,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string library = libraryOf(2);
        test_support::writeFile(folder / "lib.gds", library);
        const fs::path shared = folder / "shared";
        const fs::path theirs = folder / "theirs";
        fs::create_directory(shared);
        fs::create_directory(theirs);
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        ASSERT_EQ(::chown(theirs.c_str(), c.plantedBy, c.plantedBy), 0);

        fs::path target;
        fs::path pipe;        // where the planter reads, for a pipe
        fs::path theirCopy;   // where the import file lands in their folder
        fs::path planted;
        switch (c.planted) {
        case Planted::linkToTheirPipe:
            pipe = theirs / "fifo";
            planted = target = shared / "out.emc";
            fs::create_symlink(pipe, target);
            break;
        case Planted::linkToTheirFolder:
            planted = shared / "myexport";
            fs::create_symlink(theirs, planted);
            target = planted / "words.emc";
            theirCopy = theirs / "words.emc";
            break;
        case Planted::pipe:
            pipe = planted = target = shared / "words.emc";
            break;
        }
        if (!pipe.empty()) {
            ASSERT_EQ(::mkfifo(pipe.c_str(), 0622), 0);
            ASSERT_EQ(::chown(pipe.c_str(), c.plantedBy, c.plantedBy), 0);
        }
        ASSERT_EQ(::lchown(planted.c_str(), c.plantedBy, c.plantedBy), 0);
        // The planter reads, so that a pipe that is written does not block the run.
        const int reader = pipe.empty() ? -1 : ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

        const test_support::CommandRun run = test_support::runCommand({"-o", target.string(), (folder / "lib.gds").string()});
        std::string received;
        if (reader >= 0) {
            char buffer[4096];
            for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;)
                received.append(buffer, static_cast<std::size_t>(got));
            ::close(reader);
        } else {
            received = test_support::readFile(theirCopy);
        }
        if (c.refusal) {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "gds2emc: " + target.string() + ": " + c.refusal + "\n");
            EXPECT_EQ(received, "");
            EXPECT_FALSE(fs::exists(theirs / "words.emc"));
        } else {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(received == oracle::importFileFor(library));
        }
    }
}

// Trouble with the folder for temporary files, where the package is built,
// names that folder and what is wrong with it, never the target, which is
// left as it was, whether it shows at once or as the package is built (a
// full file system). An empty TMPDIR is an unset one (/tmp), as for the
// system's own tools.
TEST(PosixTargets, TroubleWithTheTemporaryFolderNamesThatFolder)
{
    ScratchFolder folder;
    ScratchFolder logs;
    ScratchFolder programs;
    test_support::writeFile(folder / "lib.gds", libraryOf(3));
    test_support::writeFile(folder / "a-file", "");
    fs::create_directory(folder / "read-only");
    fs::create_directory(folder / "full");
    fs::create_directory(folder / "closed");
    fs::create_directory(folder / "out");
    // Root may write into any folder: as root, that case is run by an ordinary user.
    const uid_t user = ::geteuid() == 0 ? 65534 : ::geteuid();
    for (const char* name : {"", "lib.gds", "closed", "out"})
        ASSERT_EQ(::chmod((folder / name).c_str(), 0755), 0);
    ASSERT_EQ(::chmod((folder / "closed").c_str(), 0555), 0);
    ASSERT_EQ(::chmod((folder / "out").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(programs.path().c_str(), 0755), 0);
    const fs::path program = test_support::programCopyIn(programs.path());

    struct Case {
        const char* name;
        std::string temporaryFolder;
        std::function<void()> prepare; // in the child; ends it with cannotRunAsUser when it cannot
        const char* reason;            // nullptr: the package is written
    };
    const std::string readOnly = (folder / "read-only").string();
    const std::string full = (folder / "full").string();
    const std::vector<Case> cases = {
        {"missing", (folder / "missing").string(), {}, "No such file or directory"},
        {"a file", (folder / "a-file").string(), {}, "Not a directory"},
        {"empty, so /tmp", "", {}, nullptr},
        {"on a read-only file system", readOnly,
         [&] {
             // A read-only mount, in a mount namespace of the child's own (needs root).
             if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                 ::mount("tmpfs", readOnly.c_str(), "tmpfs", MS_RDONLY, nullptr) != 0)
                 ::_exit(cannotRunAsUser);
         },
         "Read-only file system"},
        {"full", full,
         [&] {
             // A file system of two pages, in a mount namespace of the child's own (needs root).
             if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                 ::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=8k") != 0)
                 ::_exit(cannotRunAsUser);
         },
         "No space left on device"},
        {"not writable by the user", (folder / "closed").string(), [&] { continueAs(user, folder.path()); },
         "Permission denied (the folder is not writable)"},
    };
    std::vector<std::string> skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = folder / "out" / "out.apkg";
        test_support::writeFile(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
        const test_support::ProgramRun run = test_support::runProgram(
            {"--to=apkg", "-o", target.string(), (folder / "lib.gds").string()}, logs / "err",
            [&] {
                ::setenv("TMPDIR", c.temporaryFolder.c_str(), 1);
                if (c.prepare)
                    c.prepare();
            },
            {}, program);
        if (run.status == cannotRunAsUser) {
            skipped.push_back(c.name);
            continue;
        }
        if (!c.reason) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(test_support::readAnkiPackage(target).notes.size(), 3u);
            continue;
        }
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "gds2emc: " + c.temporaryFolder + ": cannot write temporary files there: " + c.reason + "\n");
        EXPECT_EQ(test_support::readFile(target), "old");
    }
    EXPECT_EQ(folder.listing(), "a-file closed full lib.gds out read-only");
    EXPECT_EQ(test_support::listing(folder / "read-only") + test_support::listing(folder / "full") +
                  test_support::listing(folder / "closed"),
              "");
    if (!skipped.empty())
        GTEST_SKIP() << "not run: " << ::testing::PrintToString(skipped)
                     << " (a read-only or full mount needs root; another user needs root to become)";
}

// TMPDIR through a link that another user planted in a shared sticky folder
// (/tmp, here one of the test's own) would put the package's scratch files
// where that user decides: refused, wherever along TMPDIR the link sits, by
// the rule that targets follow. The user's own link, the folder owner's, and
// any link in a folder that is not shared and sticky are followed, and
// nothing is left in the folder reached.
TEST(PosixTargets, TemporaryFolderThroughAPlantedLinkIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "links of other users need root to set up";
    constexpr uid_t other = 65534;
    struct Case {
        const char* name;
        const char* temporaryFolder; // under the test's folder
        mode_t sharedMode;
        uid_t sharedOwner;
        uid_t linkOwner;
        bool followed;
    };
    const std::vector<Case> cases = {
        {"another user's link as TMPDIR", "shared/link", 01777, 0, other, false},
        {"another user's link in the middle of TMPDIR", "shared/link/sub", 01777, 0, other, false},
        {"another user's link before a ..", "shared/link/../theirs", 01777, 0, other, false},
        {"the user's own link", "shared/link", 01777, 0, 0, true},
        {"the folder owner's link", "shared/link/sub", 01777, other, other, true},
        {"another user's link in a shared folder without the sticky bit", "shared/link", 0777, 0, other, true},
        {"another user's link in a sticky folder only its owner writes", "shared/link", 01755, 0, other, true},
    };
    const char* const refusal = "Refusing to follow a symbolic link in a shared sticky folder that belongs to "
                                "neither you nor the folder's owner";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        ScratchFolder logs;
        test_support::writeFile(folder / "lib.gds", libraryOf(4));
        fs::create_directories(folder / "theirs" / "sub");
        ASSERT_EQ(::chown((folder / "theirs").c_str(), other, other), 0);
        ASSERT_EQ(::chown((folder / "theirs" / "sub").c_str(), other, other), 0);
        fs::create_directory(folder / "shared");
        ASSERT_EQ(::chown((folder / "shared").c_str(), c.sharedOwner, c.sharedOwner), 0);
        ASSERT_EQ(::chmod((folder / "shared").c_str(), c.sharedMode), 0);
        fs::create_symlink(folder / "theirs", folder / "shared" / "link");
        ASSERT_EQ(::lchown((folder / "shared" / "link").c_str(), c.linkOwner, c.linkOwner), 0);

        const std::string temporaryFolder = (folder / c.temporaryFolder).string();
        const fs::path target = folder / "out.apkg";
        const test_support::ProgramRun run =
            test_support::runProgram({"--to=apkg", "-o", target.string(), (folder / "lib.gds").string()}, logs / "err",
                                [&] { ::setenv("TMPDIR", temporaryFolder.c_str(), 1); });
        if (c.followed) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(test_support::readAnkiPackage(target).notes.size(), 4u);
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "gds2emc: " + temporaryFolder + ": cannot write temporary files there: " + refusal + "\n");
            EXPECT_FALSE(fs::exists(target));
        }
        EXPECT_EQ(test_support::listing(folder / "theirs"), "sub");
        EXPECT_EQ(test_support::listing(folder / "theirs" / "sub"), "");
    }
}

// The package's database and zip are reached through the files opened for
// them, never by a name again: they have none in the folder for temporary
// files, so whoever can write there (another user's folder that TMPDIR
// names) finds nothing to swap, and what they put there instead never
// reaches the package.
TEST(PosixTargets, PackageScratchFilesHaveNoNameToSwap)
{
    ScratchFolder folder;
    ScratchFolder temporary;
    ScratchFolder aside;
    const std::string library = libraryOf(500);
    test_support::writeFile(folder / "lib.gds", library);
    std::string seen = "(not reached)";
    const auto swapEverything = [&] {
        seen = temporary.listing();
        for (const auto& entry : fs::directory_iterator(temporary.path())) {
            const fs::path name = entry.path().filename();
            fs::rename(entry.path(), aside.path() / name);
            fs::create_directory(entry.path());
            for (const char* planted : {"collection.anki2", "package.apkg"})
                test_support::writeFile(entry.path() / planted, "planted");
        }
    };
    using Moment = test_support::InterruptingFormat::TMoment;
    for (const Moment moment : {Moment::afterHeader, Moment::finishing}) {
        const int status = inChild([&] {
            ::setenv("TMPDIR", temporary.path().c_str(), 1);
            test_support::InterruptingFormat format(std::make_unique<TAnkiPackageFormat>(), moment, swapEverything);
            TReadBuffers buffers;
            const TConversionResult result = convertLibrary(folder / "lib.gds", folder / "out.apkg", format, buffers);
            const bool nothingNamed = seen.empty();
            ::_exit(result.succeeded() && nothingNamed ? 0 : 1);
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_EQ(test_support::readAnkiPackage(folder / "out.apkg").notes.size(), 500u);
        EXPECT_EQ(temporary.listing(), "");
    }
}

// A folder that may be written but not read (a drop box) cannot be synced:
// the target is written and the command says it may not have reached the disk.
TEST(PosixTargets, FolderThatCannotBeSyncedIsReported)
{
    ScratchFolder folder;
    ScratchFolder logs;
    test_support::writeFile(folder / "lib.gds", libraryOf(2));
    fs::create_directory(folder / "dropbox");
    // Root may read any folder: as root, the run is made by an ordinary user.
    const uid_t user = ::geteuid() == 0 ? 65534 : ::geteuid();
    ASSERT_EQ(::chmod((folder / "dropbox").c_str(), ::geteuid() == 0 ? 0733 : 0300), 0);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((folder / "lib.gds").c_str(), 0644), 0);

    struct Case {
        std::vector<std::string> options;
        int status;
        std::string err;
    };
    const fs::path target = folder / "dropbox" / "out.emc";
    ScratchFolder programs;
    ASSERT_EQ(::chmod(programs.path().c_str(), 0755), 0);
    const fs::path program = test_support::programCopyIn(programs.path());
    const std::vector<Case> cases = {
        {{}, 1, "gds2emc: " + target.string() +
                    ": replaced, but may not have reached the disk: cannot open its folder to sync it: "
                    "Permission denied\n"},
        {{"--no-sync"}, 0, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"-o", target.string(), (folder / "lib.gds").string()});
        const test_support::ProgramRun run = test_support::runProgram(
            arguments, logs / "err", [&] { continueAs(user, folder.path()); }, {}, program);
        if (run.status == cannotRunAsUser)
            GTEST_SKIP() << "user " << user << " cannot reach " << folder.path();
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err, c.err);
        ::chmod((folder / "dropbox").c_str(), 0755);
        EXPECT_EQ(test_support::readFile(target), oracle::importFileFor(libraryOf(2)));
        fs::remove(target);
        ::chmod((folder / "dropbox").c_str(), ::geteuid() == 0 ? 0733 : 0300);
    }
}

TEST(PosixInterruptions, KilledRunLeavesNothingWhereUnnamedFilesWork)
{
    ScratchFolder folder;
    if (!unnamedFilesWork(folder.path()))
        GTEST_SKIP() << "the file system of " << folder.path() << " makes no unnamed files";
    test_support::writeFile(folder / "lib.gds", largeLibrary);
    test_support::writeFile(folder / "old.emc", "old");
    for (const char* target : {"old.emc", "new.emc"}) {
        const int status = interruptedRun(folder / "lib.gds", folder / target, [] { ::raise(SIGKILL); });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << target << ": status " << status;
    }
    EXPECT_EQ(folder.listing(), "lib.gds old.emc");
    EXPECT_EQ(test_support::readFile(folder / "old.emc"), "old");

    // The package, killed at each of its edges, leaves nothing among the
    // temporary files either: its scratch files have no name.
    ScratchFolder temporary;
    if (!unnamedFilesWork(temporary.path()))
        GTEST_SKIP() << "the file system of " << temporary.path() << " makes no unnamed files";
    using Moment = test_support::InterruptingFormat::TMoment;
    for (const Moment moment : {Moment::afterHeader, Moment::entry, Moment::finishing, Moment::handingOn}) {
        const int status = inChild([&] {
            ::setenv("TMPDIR", temporary.path().c_str(), 1);
            test_support::InterruptingFormat format(std::make_unique<TAnkiPackageFormat>(), moment,
                                                    [] { ::raise(SIGKILL); }, 15000);
            TReadBuffers buffers;
            static_cast<void>(convertLibrary(folder / "lib.gds", folder / "old.emc", format, buffers));
        });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        EXPECT_EQ(temporary.listing(), "");
        EXPECT_EQ(folder.listing(), "lib.gds old.emc");
    }
}

// Under a file size limit the command reports the limit, leaves no partial
// file and keeps the old target: a small file fails at its only write, a
// large one part-way through; the package, whose database SQLite writes,
// says so as the import file does.
TEST(PosixInterruptions, FileSizeLimitIsReportedAndLeavesNoPartialFile)
{
    // The import file as gds2emc writes it by default, and the package.
    for (const auto& [options, suffix] : {std::pair<std::vector<std::string>, std::string>{{}, ".emc"},
                                          {{"--to=apkg"}, ".apkg"}}) {
        for (const auto& [records, fileSizeLimit] : {std::pair<std::size_t, rlim_t>{3, 300}, {60000, 1 << 20}}) {
            SCOPED_TRACE(suffix + " " + std::to_string(records));
            ScratchFolder folder;
            ScratchFolder logs;
            test_support::writeFile(folder / "lib.gds", libraryOf(records));
            test_support::writeFile(folder / ("old" + suffix), "old");
            for (const std::string& target : {"new" + suffix, "old" + suffix}) {
                std::vector<std::string> arguments = options;
                arguments.insert(arguments.end(), {"-o", (folder / target).string(), (folder / "lib.gds").string()});
                const test_support::ProgramRun run = test_support::runProgram(
                    arguments, logs / "err",
                    [&] {
                        const rlimit limit{fileSizeLimit, fileSizeLimit};
                        ::setrlimit(RLIMIT_FSIZE, &limit);
                    });
                EXPECT_EQ(run.status, 1) << target << " signal " << run.signal;
                EXPECT_EQ(run.err, "gds2emc: " + (folder / target).string() + ": File too large\n");
            }
            EXPECT_EQ(test_support::readFile(folder / ("old" + suffix)), "old");
            EXPECT_EQ(folder.listing(), "lib.gds old" + suffix);
        }
    }
}

// With few files allowed open, a run either succeeds or names the system's
// reason, wherever it runs out: opening the library, the target, the scratch
// folder or the package's database.
TEST(PosixInterruptions, TooManyOpenFilesIsReportedAsSuch)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime opens a pipe to check memory before it reports;
    // without descriptors to spare it reports a fault that is not there.
    GTEST_SKIP() << "the sanitizers need descriptors of their own, which the limit leaves none of";
#endif
    ScratchFolder folder;
    ScratchFolder logs;
    test_support::writeFile(folder / "lib.gds", libraryOf(3));
    std::size_t failed = 0;
    int lastStatus = -1;
    // From one beyond standard input, output and error: the loader needs it.
    for (rlim_t files = 4; files <= 16; ++files) {
        SCOPED_TRACE(files);
        const test_support::ProgramRun run = test_support::runProgram(
            {"--to=apkg", "-o", (folder / "out.apkg").string(), (folder / "lib.gds").string()}, logs / "err", [&] {
                // Only what a shell gives a command stays open (0, 1 and 2).
                const rlimit limit{files, files};
                if (::close_range(3, ~0U, 0) != 0 || ::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                    ::_exit(125);
            });
        lastStatus = run.status;
        if (run.status == 0) {
            fs::remove(folder / "out.apkg");
            continue;
        }
        ++failed;
        EXPECT_EQ(run.status, 1) << run.signal;
        EXPECT_EQ(run.err, "gds2emc: " + (folder / "out.apkg").string() + ": Too many open files\n");
        EXPECT_EQ(folder.listing(), "lib.gds");
    }
    EXPECT_GT(failed, 0u);
    EXPECT_EQ(lastStatus, 0) << "16 open files are enough";
}

} // namespace
} // namespace ciku
