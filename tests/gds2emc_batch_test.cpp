// gds2emc given several libraries: each failure reported, each target written once.
#include "gds2emc.h"
#include "anki_reader.h"
#include "formats/emc_file.h"
#include "command_run.h"
#include "entry_oracle.h"
#include "gds2emc_fixture.h"
#include "library_builder.h"

#include <gtest/gtest.h>

#include <vector>

namespace ciku {
namespace {

using test_support::CommandRun;
using test_support::Gds2emc;
using test_support::LibraryBuilder;
using test_support::ScratchFolder;
using test_support::gbkWordLibrary;
using test_support::onWindows;
using test_support::runCommand;

namespace fs = std::filesystem;

// The missing file is reported with the system's message, and lib.gds is still converted. One
// failure is enough to make the exit status 1.
TEST_F(Gds2emc, ReportsEachFailureAndGoesOn)
{
    const CommandRun run = runCommand({path("missing.gds"), path("lib.gds")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "gds2emc: " + path("missing.gds") + ": No such file or directory\n");
    EXPECT_EQ(run.out, path("lib.emc") + ": 2 entries\n");
}

TEST_F(Gds2emc, RefusesTheSourceAsTarget)
{
    // Naming the source as -o's target is refused, and the listing shows that nothing was written.
    const CommandRun run = runCommand({"-o", path("lib.gds"), path("lib.gds")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "gds2emc: " + path("lib.gds") + ": the target is the source library itself\n");
    EXPECT_EQ(folder.listing(), "lib.gds");
}

TEST_F(Gds2emc, RefusesASecondSourceWithTheSameTarget)
{
    // lib has no extension, so its default target is lib.emc, the same target as lib.gds's. This
    // library is empty.
    test_support::writeFile(folder / "lib", LibraryBuilder().bytes());
    fs::create_directory(folder / "a");
    // This spells lib through another folder, so targets must be compared as resolved paths, not
    // as text.
    const std::string sameAsLib = (folder.path() / "a" / ".." / "lib").string();
    // In each case the second source shares the first's target. The pair's second member is the
    // source that must be skipped.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{path("lib.gds"), path("lib")}, path("lib")},
        {{path("lib.gds"), path("lib.gds")}, path("lib.gds")},
        {{path("lib.gds"), sameAsLib}, sameAsLib},
    };
    for (const auto& [arguments, later] : cases) {
        // Removed before each case so that lib.emc can come only from this run.
        fs::remove(folder / "lib.emc");
        const CommandRun run = runCommand(arguments);
        EXPECT_EQ(run.status, 1) << later;
        EXPECT_EQ(run.out, path("lib.emc") + ": 2 entries\n");
        // The message keeps the skipped source's own spelling with .emc in place of its extension.
        // For example, sameAsLib gives .../a/../lib.emc.
        const std::string target = fs::path(later).replace_extension(".emc").string();
        EXPECT_EQ(run.err, "gds2emc: " + later + ": skipped: its target " + target + " is also the target of " +
                               path("lib.gds") + "\n");
        // What the first source gave stays: two entries, not the empty library's none.
        EXPECT_NE(test_support::readFile(folder / "lib.emc").find("apple"), std::string::npos);
    }
    EXPECT_EQ(folder.listing(), "a lib lib.emc lib.gds");
}

TEST_F(Gds2emc, ComparesTargetsAsTheFileSystemDoes)
{
    // A first source that fails still holds its target: the later one is refused.
    const CommandRun missingFirst = runCommand({path("lib"), path("lib.gds")});
    // lib does not exist yet, so the first source fails. It still holds lib.emc, so lib.gds is
    // refused and nothing is written.
    EXPECT_EQ(missingFirst.status, 1);
    EXPECT_NE(missingFirst.err.find(path("lib.gds") + ": skipped: its target"), std::string::npos);
    EXPECT_EQ(folder.listing(), "lib.gds");

    // Letter case: one target only where the file system ignores case. (An
    // entry each, so that a library says nothing but a refusal.)
    test_support::writeFile(folder / "Upper.GDS", LibraryBuilder().record("a", "1").bytes());
    // Looks up the file just written under another letter case, to learn whether the file system
    // ignores case.
    const bool ignoresCase = fs::exists(folder / "UPPER.gds");
    if (!ignoresCase)
        test_support::writeFile(folder / "UPPER.gds", LibraryBuilder().record("a", "1").bytes());
    const CommandRun cased = runCommand({path("Upper.GDS"), path("UPPER.gds")});
    // Where case is ignored, Upper.emc and UPPER.emc are one file, so the run refuses and exits 1.
    // Elsewhere both convert without a word on stderr.
    EXPECT_EQ(cased.status, ignoresCase ? 1 : 0) << cased.err;
    EXPECT_EQ(cased.err.empty(), !ignoresCase);

    if (onWindows)
        GTEST_SKIP() << "folder links need privileges on Windows";
    fs::create_directory(folder / "real");
    test_support::writeFile(folder / "real" / "x.gds", LibraryBuilder().bytes());
    // link/x.gds is real/x.gds by another path, so both share one target file.
    fs::create_directory_symlink(folder / "real", folder / "link");
    const CommandRun linked = runCommand({path("real/x.gds"), path("link/x.gds")});
    EXPECT_EQ(linked.status, 1);
    EXPECT_NE(linked.err.find("is also the target of " + path("real/x.gds")), std::string::npos);
}

TEST_F(Gds2emc, NeverWritesALibraryOrOneTargetTwiceThroughALink)
{
    const std::string other = LibraryBuilder().record("pear", "n.").bytes();
    test_support::writeFile(folder / "other.gds", other);
    struct Case {
        const char* plant;
        std::function<void()> link;
        std::string refused;     // the source that is skipped
        std::string target;      // its target
        std::string whatItIs;    // what that target is
        std::string converted;   // the other source's report
        bool symbolic;
    };
    // In the first two cases, lib.emc is other.gds through a symbolic or hard link, so writing it
    // would overwrite a source. In the last two, other.emc points at lib.emc, whether or not that
    // file exists before the run.
    const std::vector<Case> cases = {
        {"lib.emc -> other.gds", [&] { fs::create_symlink("other.gds", folder / "lib.emc"); }, "lib.gds", "lib.emc",
         "the source library " + path("other.gds"), path("other.emc") + ": 1 entry\n", true},
        {"lib.emc = other.gds", [&] { fs::create_hard_link(folder / "other.gds", folder / "lib.emc"); }, "lib.gds",
         "lib.emc", "the source library " + path("other.gds"), path("other.emc") + ": 1 entry\n", false},
        {"other.emc -> lib.emc, which exists",
         [&] {
             // An empty lib.emc makes the link point at an existing file.
             test_support::writeFile(folder / "lib.emc", "");
             fs::create_symlink("lib.emc", folder / "other.emc");
         },
         "other.gds", "other.emc", "also the target of " + path("lib.gds"), path("lib.emc") + ": 2 entries\n", true},
        {"other.emc -> lib.emc, which the run creates", [&] { fs::create_symlink("lib.emc", folder / "other.emc"); },
         "other.gds", "other.emc", "also the target of " + path("lib.gds"), path("lib.emc") + ": 2 entries\n", true},
    };
    for (const Case& c : cases) {
        if (c.symbolic && onWindows)
            continue; // symbolic links need privileges there
        // fs::remove deletes a symbolic link itself, not what it points to, so each case plants
        // its link afresh.
        fs::remove(folder / "lib.emc");
        fs::remove(folder / "other.emc");
        c.link();
        const CommandRun run = runCommand({path("lib.gds"), path("other.gds")});
        EXPECT_EQ(run.status, 1) << c.plant;
        EXPECT_EQ(run.err, "gds2emc: " + path(c.refused) + ": skipped: its target " + path(c.target) + " is " +
                               c.whatItIs + "\n")
            << c.plant;
        EXPECT_EQ(run.out, c.converted) << c.plant;
        // The source's bytes are unchanged, so nothing was written through the link.
        EXPECT_EQ(test_support::readFile(folder / "other.gds"), other) << c.plant;
        // When other.gds is the one refused, lib.emc must still hold lib.gds's entries.
        if (c.refused == "other.gds") {
            EXPECT_NE(test_support::readFile(folder / "lib.emc").find("apple"), std::string::npos) << c.plant;
        }
    }
}

} // namespace
} // namespace ciku
