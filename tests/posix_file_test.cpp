// What the generation run does with POSIX-only kinds of files: permission bits,
// symbolic links, pipes, and a disk that fills up part-way.
#include "import_file.h"
#include "library_builder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ciku {
namespace {

namespace fs = std::filesystem;
using testing::LibraryBuilder;
using testing::ScratchFolder;
using Outcome = TConversionResult::Outcome;

std::string libraryOf(std::size_t records)
{
    LibraryBuilder builder;
    for (std::size_t i = 0; i < records; ++i)
        builder.record("word" + std::to_string(i), "meaning of the word");
    return builder.bytes();
}

mode_t permissionBits(const fs::path& path)
{
    struct stat info{};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST(PosixTargets, ReplacedTargetKeepsItsPermissions)
{
    ScratchFolder folder;
    testing::writeFile(folder / "lib.gds", libraryOf(2));
    testing::writeFile(folder / "out.emc", "old");
    ASSERT_EQ(::chmod((folder / "out.emc").c_str(), 0640), 0);

    TReadBuffers buffers;
    ASSERT_TRUE(convertLibrary(folder / "lib.gds", folder / "out.emc", buffers).succeeded());
    EXPECT_EQ(permissionBits(folder / "out.emc"), 0640u);
}

TEST(PosixTargets, NewTargetGetsTheUsualPermissions)
{
    ScratchFolder folder;
    testing::writeFile(folder / "lib.gds", libraryOf(1));
    const mode_t mask = ::umask(022);
    TReadBuffers buffers;
    const bool converted = convertLibrary(folder / "lib.gds", folder / "out.emc", buffers).succeeded();
    ::umask(mask);
    ASSERT_TRUE(converted);
    EXPECT_EQ(permissionBits(folder / "out.emc"), 0644u);
}

TEST(PosixTargets, PipeIsNotReplaced)
{
    ScratchFolder folder;
    testing::writeFile(folder / "lib.gds", libraryOf(1));
    ASSERT_EQ(::mkfifo((folder / "pipe.emc").c_str(), 0600), 0);

    TReadBuffers buffers;
    const TConversionResult result = convertLibrary(folder / "lib.gds", folder / "pipe.emc", buffers);
    EXPECT_EQ(result.outcome, Outcome::targetNotReplaceable);
    EXPECT_EQ(reasonText(result), "Not a regular file");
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

// Runs the conversion in a child whose files may not grow past `fileSizeLimit`
// bytes, as on a full disk; returns what the child reported.
TConversionResult::Outcome convertWithFileSizeLimit(const fs::path& source, const fs::path& target,
                                                    rlim_t fileSizeLimit)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_IGN);
        TReadBuffers buffers;
        const TConversionResult result = convertLibrary(source, target, buffers);
        const bool tooLarge = result.reason == std::errc::file_too_large;
        ::_exit(static_cast<int>(result.outcome) * 2 + (tooLarge ? 1 : 0));
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status) % 2, 1) << "the reason is not 'File too large'";
    return static_cast<TConversionResult::Outcome>(WEXITSTATUS(status) / 2);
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
