/*
 * Runs the gds2emc command through runCommand and checks its exit status, standard output,
 * standard error and the files left behind. Each Gds2emc test starts from a fixture library with a
 * GBK title and two records, one of them holding a byte that cannot be decoded. The tests cover
 * conversion beside the source, a named target, per-file failures that let a batch go on, refusing
 * the source as its own target, UTF-8 display of title and entries, and usage mistakes, which exit
 * with status 2.
 */
#include "gds2emc.h"
#include "import_file.h"
#include "command_run.h"
#include "library_builder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace ciku {
namespace {

using testing::LibraryBuilder;
using testing::ScratchFolder;

using testing::CommandRun;
using testing::runCommand;

// 词库 in GBK, and a byte that code page 936 cannot decode.
const std::string gbkWordLibrary = "\xB4\xCA\xBF\xE2";

class Gds2emc : public ::testing::Test {
protected:
    Gds2emc()
    {
        // The second record shows two things. The spaces around " bad " are dropped, so it comes
        // out as "bad". Its 0xFF meaning is copied raw into the import file but shown as U+FFFD by
        // --list.
        testing::writeFile(folder / "lib.gds", LibraryBuilder()
                                                   .titleFirstPart("My " + gbkWordLibrary)
                                                   .record("apple", "n. " + gbkWordLibrary)
                                                   .record(" bad ", "\xFF")
                                                   .bytes());
    }

    // Gives the full path of a name inside the scratch folder. The command prints paths in this
    // form, so expected output is built with it.
    std::string path(std::string_view name) const { return (folder / name).string(); }

    // Each test gets its own folder. listing() gives the space-separated names in it, so tests can
    // check that no partial or extra file stays behind.
    ScratchFolder folder;
};

TEST_F(Gds2emc, ConvertsBesideTheSourceByDefault)
{
    // A source without the .gds name still converts, to plain.emc. An empty library gives a report
    // of 0 entries.
    testing::writeFile(folder / "plain", LibraryBuilder().bytes());
    const CommandRun run = runCommand({path("lib.gds"), path("plain")});
    EXPECT_EQ(run.status, 0);
    // One report line goes to standard output for each target, in argument order.
    EXPECT_EQ(run.out, path("lib.emc") + ": 2 entries\n" + path("plain.emc") + ": 0 entries\n");
    EXPECT_EQ(run.err, "");
    // After the header, each entry is written as the word, the meaning and an empty line, each
    // ending in CRLF. The meaning bytes are copied unchanged, GBK and 0xFF alike.
    EXPECT_EQ(testing::readFile(folder / "lib.emc"),
              importFileHeader() + "apple\r\nn. " + gbkWordLibrary + "\r\n\r\nbad\r\n\xFF\r\n\r\n");
    EXPECT_EQ(folder.listing(), "lib.emc lib.gds plain plain.emc");
}

TEST_F(Gds2emc, WritesToTheNamedTarget)
{
    const CommandRun run = runCommand({"-o", path("x.emc"), path("lib.gds")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, path("x.emc") + ": 2 entries\n");
    // Only the first five bytes of the header are checked here. The full header is compared in
    // ConvertsBesideTheSourceByDefault.
    EXPECT_EQ(testing::readFile(folder / "x.emc").substr(0, 5), "<chk:");
}

TEST_F(Gds2emc, ReportsEachFailureAndGoesOn)
{
    // The missing library comes first, to show that a failure does not stop the later one. The
    // status is still 1 although lib.gds converted.
    const CommandRun run = runCommand({path("missing.gds"), path("lib.gds")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "gds2emc: " + path("missing.gds") + ": No such file or directory\n");
    EXPECT_EQ(run.out, path("lib.emc") + ": 2 entries\n");
}

TEST_F(Gds2emc, RefusesTheSourceAsTarget)
{
    // Target and source are the same path, so nothing may be written, and the listing holds no
    // .emc or temporary file.
    const CommandRun run = runCommand({"-o", path("lib.gds"), path("lib.gds")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "gds2emc: " + path("lib.gds") + ": the target is the source library itself\n");
    EXPECT_EQ(folder.listing(), "lib.gds");
}

TEST_F(Gds2emc, ShowsTitleAndEntriesAsUtf8)
{
    const CommandRun title = runCommand({"--title", path("lib.gds")});
    EXPECT_EQ(title.status, 0);
    EXPECT_EQ(title.out, "My 词库\n");

    // --list is accepted after the library name as well.
    const CommandRun list = runCommand({path("lib.gds"), "--list"});
    EXPECT_EQ(list.status, 0);
    // The 0xFF meaning is shown as U+FFFD in UTF-8, and "bad" has lost its surrounding spaces.
    EXPECT_EQ(list.out, "apple\tn. 词库\nbad\t\xEF\xBF\xBD\n");
    EXPECT_EQ(folder.listing(), "lib.gds");

    // --title reports an unreadable library in the same form as conversion does.
    const CommandRun missing = runCommand({"--title", path("missing.gds")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "gds2emc: " + path("missing.gds") + ": No such file or directory\n");
}

TEST(Gds2emcUsage, HelpAndVersionSucceed)
{
    for (const char* option : {"--help", "--version"}) {
        const CommandRun run = runCommand({option});
        EXPECT_EQ(run.status, 0) << option;
        EXPECT_NE(run.out.find("gds2emc"), std::string::npos) << option;
        EXPECT_EQ(run.err, "") << option;
    }
}

TEST(Gds2emcUsage, MistakesExitWithTwoAndUsage)
{
    // Each case breaks one rule: no library at all, -o without a value, -o with no library or with
    // two, -o given twice, --title with no library or with two, --title together with --list,
    // --list with -o, and an unknown option.
    const std::vector<std::vector<std::string>> mistakes = {
        {},
        {"-o"},
        {"-o", "t.emc"},
        {"-o", "t.emc", "a.gds", "b.gds"},
        {"-o", "t.emc", "-o", "u.emc", "a.gds"},
        {"--title"},
        {"--title", "a.gds", "b.gds"},
        {"--title", "--list", "a.gds"},
        {"--list", "-o", "t.emc", "a.gds"},
        {"--frobnicate", "a.gds"},
    };
    for (const auto& arguments : mistakes) {
        const CommandRun run = runCommand(arguments);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(arguments);
        // The usage text goes to standard error only, and standard output stays empty.
        EXPECT_NE(run.err.find("Usage: gds2emc"), std::string::npos);
        EXPECT_EQ(run.out, "");
    }
}

} // namespace
} // namespace ciku
