// The generation run's outcomes and what it leaves on disk, on any platform.
#include "formats/emc_file.h"
#include "entry_oracle.h"
#include "interrupting_format.h"
#include "failure_text.h"
#include "library_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

namespace ciku {
namespace {

namespace fs = std::filesystem;
using test_support::LibraryBuilder;
using test_support::ScratchFolder;
using Outcome = TConversionResult::TOutcome;

// Holds two records under the title "Sample". It is built once and written into each test's folder
// by the fixture.
const std::string sampleLibrary =
    LibraryBuilder().titleFirstPart("Sample").record("apple", "n.").record("pear", "n.").bytes();
// Put into a target beforehand, so a test can tell whether a run replaced the target or left it
// alone.
const std::string oldTargetBytes = "old target bytes\n";

// Each test gets a fresh scratch folder with sampleLibrary written as lib.gds. run() converts that
// source to a given target with the default format and options.
class GenerationRun : public ::testing::Test {
protected:
    GenerationRun() { test_support::writeFile(source, sampleLibrary); }

    // Every call in a test passes the same buffers. Tests that convert twice therefore also show
    // that reused buffers give the same bytes.
    TConversionResult run(const fs::path& target) { return convertLibrary(source, target, buffers); }

    ScratchFolder folder;
    // source is declared after folder, so folder is already constructed when this initializer uses
    // it. Tests may point source elsewhere before calling run().
    fs::path source = folder / "lib.gds";
    TReadBuffers buffers;
};

TEST_F(GenerationRun, WritesTheCompleteFileAndNothingElse)
{
    const fs::path target = folder / "out.emc";
    const TConversionResult result = run(target);
    ASSERT_TRUE(result.succeeded()) << cli::reasonText(result);
    EXPECT_EQ(result.entryCount, 2u);
    // Two entries give word CRLF, "n." CRLF and a blank CRLF each, after the header.
    EXPECT_EQ(test_support::readFile(target), importFileHeader() + "apple\r\nn.\r\n\r\npear\r\nn.\r\n\r\n");
    // Only the source and the target are listed, so no temporary file remains after a successful
    // run.
    EXPECT_EQ(folder.listing(), "lib.gds out.emc");
}

TEST_F(GenerationRun, ReplacesAnExistingTargetAndWritesTheSameBytesTwice)
{
    // a.emc already exists and b.emc does not. Equal contents show that replacing a file and
    // creating one give the same bytes.
    test_support::writeFile(folder / "a.emc", oldTargetBytes);
    ASSERT_TRUE(run(folder / "a.emc").succeeded());
    ASSERT_TRUE(run(folder / "b.emc").succeeded());
    EXPECT_EQ(test_support::readFile(folder / "a.emc"), test_support::readFile(folder / "b.emc"));
    EXPECT_EQ(folder.listing(), "a.emc b.emc lib.gds");
}

TEST_F(GenerationRun, MissingSourceLeavesTargetUntouched)
{
    fs::remove(source);
    const TConversionResult absent = run(folder / "new.emc");
    EXPECT_EQ(absent.outcome, Outcome::sourceUnreadable);
    EXPECT_EQ(absent.failedFile, source);
    EXPECT_EQ(absent.reason, std::errc::no_such_file_or_directory);

    test_support::writeFile(folder / "old.emc", oldTargetBytes);
    EXPECT_EQ(run(folder / "old.emc").outcome, Outcome::sourceUnreadable);

    // With the source gone, failedFile names the source with ENOENT. new.emc is never created, and
    // old.emc keeps its bytes.
    EXPECT_EQ(test_support::readFile(folder / "old.emc"), oldTargetBytes);
    EXPECT_EQ(folder.listing(), "old.emc");
}

TEST_F(GenerationRun, SourceThatIsAFolderFails)
{
    // A folder named like a library fails as sourceUnreadable with is_a_directory, and no out.emc
    // appears.
    fs::create_directory(folder / "folder.gds");
    source = folder / "folder.gds";
    const TConversionResult result = run(folder / "out.emc");
    EXPECT_EQ(result.outcome, Outcome::sourceUnreadable);
    EXPECT_EQ(result.reason, std::errc::is_a_directory);
    EXPECT_EQ(folder.listing(), "folder.gds lib.gds");
}

TEST_F(GenerationRun, LargeLibraryGivesWhatTheEntryByEntryOracleGives)
{
    // Many read and write blocks; LF bytes in the entries on both sides of
    // every multiple of 1024 records, full fields without a 0 byte, and a
    // trailing fragment.
    LibraryBuilder builder;
    // Records at i % 1024 of 1023 or 0 (1023, 1024, 2047, 2048, ...) carry LF bytes on each side
    // of every multiple of 1024. i % 9 == 4 picks 4, 13, 22, ... for the 30- and 40-byte fields;
    // the first branch wins where both conditions hold.
    for (std::size_t i = 0; i < 20000; ++i) {
        const std::string number = std::to_string(i);
        if (i % 1024 == 1023 || i % 1024 == 0)
            builder.record("w\n" + number, "\n m \n\n" + number + "\n");
        else if (i % 9 == 4)
            builder.record(std::string(30, static_cast<char>('a' + i % 26)), std::string(40, 'm'));
        else
            builder.record(" word" + number, "meaning " + std::to_string(i % 7));
    }
    // Adds 100 bytes after the last whole record. The test expects convertLibrary to handle them
    // just as the oracle does.
    builder.trailingBytes(100);
    test_support::writeFile(source, builder.bytes());
    std::size_t expectedEntries = 0;
    // The oracle builds the expected file entry by entry and reports its entry count through the
    // pointer.
    const std::string expected = oracle::importFileFor(builder.bytes(), &expectedEntries);

    const TConversionResult result = convertLibrary(source, folder / "out.emc", buffers);
    ASSERT_TRUE(result.succeeded()) << cli::reasonText(result);
    EXPECT_EQ(result.entryCount, expectedEntries);
    // Comparing with == inside EXPECT_TRUE keeps gtest from printing both large strings when they
    // differ.
    EXPECT_TRUE(test_support::readFile(folder / "out.emc") == expected) << "the import file differs from the oracle's";
}

TEST_F(GenerationRun, WithoutSyncWritesTheSameFile)
{
    // Turning off syncToDisk may not change the bytes: a.emc matches both the oracle's output and
    // b.emc, which was written with the default options.
    TConversionOptions options;
    options.syncToDisk = false;
    ASSERT_TRUE(convertLibrary(source, folder / "a.emc", buffers, options).succeeded());
    ASSERT_TRUE(convertLibrary(source, folder / "b.emc", buffers).succeeded());
    EXPECT_EQ(test_support::readFile(folder / "a.emc"), oracle::importFileFor(sampleLibrary));
    EXPECT_EQ(test_support::readFile(folder / "a.emc"), test_support::readFile(folder / "b.emc"));
}

TEST_F(GenerationRun, FolderAsTargetIsLeftAlone)
{
    // A non-empty folder sits at the target path. The outcome is targetNotReplaceable with the
    // is_a_directory message, and both the folder and its file survive.
    fs::create_directory(folder / "dir.emc");
    test_support::writeFile(folder / "dir.emc" / "inside", "x");
    const TConversionResult result = run(folder / "dir.emc");
    EXPECT_EQ(result.outcome, Outcome::targetNotReplaceable);
    EXPECT_EQ(cli::reasonText(result), std::make_error_code(std::errc::is_a_directory).message());
    EXPECT_TRUE(fs::is_directory(folder / "dir.emc"));
    EXPECT_EQ(test_support::readFile(folder / "dir.emc" / "inside"), "x");
    EXPECT_EQ(folder.listing(), "dir.emc lib.gds");
}

TEST_F(GenerationRun, ReadOnlyTargetIsLeftAlone)
{
    const fs::path target = folder / "locked.emc";
    test_support::writeFile(target, oldTargetBytes);
    // Removing every write bit makes the target read-only. The run must refuse it and leave the
    // old bytes in place.
    fs::permissions(target, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);

    EXPECT_EQ(run(target).outcome, Outcome::targetNotReplaceable);
    EXPECT_EQ(test_support::readFile(target), oldTargetBytes);
    EXPECT_EQ(folder.listing(), "lib.gds locked.emc");
}

TEST_F(GenerationRun, MissingTargetFolderFailsNamingTheTarget)
{
    // Here the write fails, not the target check, so the outcome is writeFailed and failedFile
    // names the target rather than the source.
    const TConversionResult result = run(folder / "no-such-folder" / "out.emc");
    EXPECT_EQ(result.outcome, Outcome::writeFailed);
    EXPECT_EQ(result.failedFile, folder / "no-such-folder" / "out.emc");
    EXPECT_EQ(result.reason, std::errc::no_such_file_or_directory);
    EXPECT_EQ(folder.listing(), "lib.gds");
}

TEST_F(GenerationRun, RefusesTheSourceLibraryAsTarget)
{
    fs::create_directory(folder / "sub");
    fs::create_hard_link(source, folder / "hardlink.gds");
    // The same file is spelled four ways: plainly, through sub/.., through ., and as a hard link.
    // The hard link shows that the check cannot rest on the path text alone.
    const std::vector<fs::path> spellings = {
        source,
        folder / "sub" / ".." / "lib.gds",
        folder / "." / "lib.gds",
        folder / "hardlink.gds",
    };
    for (const fs::path& target : spellings) {
        EXPECT_EQ(run(target).outcome, Outcome::targetIsSource) << target;
    }
    EXPECT_EQ(test_support::readFile(source), sampleLibrary);
    // sub is listed only because the test made it; no target appeared under any spelling.
    EXPECT_EQ(folder.listing(), "hardlink.gds lib.gds sub");
}

// Whatever goes wrong half-way through a run reaches the caller, and the
// target stays as it was.
TEST_F(GenerationRun, WhatGoesWrongHalfWayReachesTheCaller)
{
    LibraryBuilder builder;
    // 50000 records let the InterruptingFormat given 30000 act before the run is over.
    for (std::size_t i = 0; i < 50000; ++i)
        builder.record("word" + std::to_string(i), "meaning");
    test_support::writeFile(source, builder.bytes());
    const fs::path target = folder / "out.emc";
    test_support::writeFile(target, "old");

    test_support::InterruptingFormat outOfMemory(30000, [] { throw std::bad_alloc(); });
    // bad_alloc does not escape. It is turned into writeFailed with not_enough_memory.
    const TConversionResult result = convertLibrary(source, target, outOfMemory, buffers);
    EXPECT_EQ(result.outcome, TConversionResult::TOutcome::writeFailed);
    EXPECT_EQ(result.reason, std::errc::not_enough_memory);

    test_support::InterruptingFormat throwing(30000, [] { throw std::runtime_error("stop"); });
    // Any other exception reaches the caller unchanged. After both runs out.emc still holds "old",
    // and the listing shows no temporary file.
    EXPECT_THROW(convertLibrary(source, target, throwing, buffers), std::runtime_error);
    EXPECT_EQ(test_support::readFile(target), "old");
    EXPECT_EQ(folder.listing(), "lib.gds out.emc");
}

} // namespace
} // namespace ciku
