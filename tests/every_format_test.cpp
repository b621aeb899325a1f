// What every format does alike: its row among the choices, several libraries
// into one file, one format object run after run, a run stopped from outside, a run that is followed.
#include "formats/anki_package_file.h"
#include "anki_package_reader.h"
#include "anki_reader.h"
#include "formats/anki_text_file.h"
#include "command_run.h"
#include "failure_text.h"
#include "format_choice.h"
#include "library_builder.h"
#include "formats/table_file.h"
#include "formats/word_list_file.h"
#include "format_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ciku {
namespace {

namespace fs = std::filesystem;
using test_support::AwkwardLibrary;
using test_support::Entry;
using test_support::LibraryBuilder;
using test_support::LibraryCase;
using test_support::ScratchFolder;
using test_support::SeveralLibraries;
using test_support::TemporaryFolderOverride;
using test_support::awkwardLibraries;

// Hands a run on to another format, but fails it as the second library
// begins: what the other format took of the first stays with it.
class FailingAtSecondLibrary final : public TTargetFormat {
public:
    explicit FailingAtSecondLibrary(TTargetFormat& format) : format_(format) {}

    std::error_code appendHeader(const TLibraryInfo& library, std::string& out) override
    {
        if (library.libraryIndex == 1)
            return std::make_error_code(std::errc::io_error);
        return format_.appendHeader(library, out);
    }
    void appendEntry(const TWordEntryView& entry, std::string& out) override { format_.appendEntry(entry, out); }

private:
    TTargetFormat& format_;
};

class OneFormatObject : public SeveralLibraries, public ::testing::WithParamInterface<const char*> {};

// A format object may serve run after run, a failed one among them: each
// file is the one a new object writes, with the same counts.
TEST_P(OneFormatObject, WritesTheSameFileOnEveryRun)
{
    // Counted: an entry with a byte that is not GBK, and one without a word
    // where the format leaves those out.
    test_support::writeFile(folder / "odd.gds", LibraryBuilder().record("ab\xFF", "x").record("", "y").bytes());
    sources.push_back(folder / "odd.gds");

    const std::unique_ptr<TTargetFormat> fresh = formatNamed(GetParam())->make(nullptr);
    const TConversionResult expected = convertLibraries(sources, folder / "fresh", *fresh, buffers);
    ASSERT_TRUE(expected.succeeded()) << cli::reasonText(expected);
    EXPECT_EQ(expected.nonGbkEntryCount, 1u);

    const std::unique_ptr<TTargetFormat> reused = formatNamed(GetParam())->make(nullptr);
    FailingAtSecondLibrary failing(*reused);
    ASSERT_EQ(convertLibraries(sources, folder / "failed", failing, buffers).outcome,
              TConversionResult::TOutcome::formatFailed);
    for (const char* target : {"first", "second"}) {
        SCOPED_TRACE(target);
        const TConversionResult result = convertLibraries(sources, folder / target, *reused, buffers);
        ASSERT_TRUE(result.succeeded()) << cli::reasonText(result);
        // Compared whole, not printed: a package's bytes say little.
        EXPECT_TRUE(test_support::readFile(folder / target) == test_support::readFile(folder / "fresh"))
            << "not the file a new object writes";
        EXPECT_EQ(result.entryCount, expected.entryCount);
        EXPECT_EQ(result.nonGbkEntryCount, expected.nonGbkEntryCount);
        EXPECT_EQ(result.leftOutCount, expected.leftOutCount);
    }
}

INSTANTIATE_TEST_SUITE_P(FormatsOfSeveralLibraries, OneFormatObject,
                         ::testing::Values("anki", "apkg", "words", "tsv"),
                         [](const auto& info) { return std::string(info.param); });

// Each format's row: found by its name, and the type a save dialog shows
// for it names the extension its targets get.
TEST(FormatChoices, EachRowNamesItsFormatAndItsExtension)
{
    std::set<std::string_view> names;
    for (const TFormatChoice& choice : formatChoices()) {
        SCOPED_TRACE(choice.name);
        EXPECT_TRUE(names.insert(choice.name).second) << "a name twice";
        EXPECT_EQ(formatNamed(choice.name), &choice);
        const std::string_view extension = choice.suffix.substr(choice.suffix.rfind('.'));
        EXPECT_TRUE(choice.fileType.ends_with(" (*" + std::string(extension) + ")")) << choice.fileType;
        EXPECT_NE(choice.make(nullptr), nullptr);
    }
    EXPECT_EQ(importFileChoice().name, "emc");
    EXPECT_EQ(formatNamed("pdf"), nullptr);
}

TEST_F(SeveralLibraries, NoneOfThemMayBeTheTarget)
{
    const std::string before = test_support::readFile(cet6);
    TTableFormat table;
    const TConversionResult result = convertLibraries(sources, cet6, table, buffers);
    EXPECT_EQ(result.outcome, TConversionResult::TOutcome::targetIsSource);
    EXPECT_EQ(test_support::readFile(cet6), before);
    EXPECT_EQ(folder.listing(), "cet4.gds cet6.gds extra.gds");
}

TEST_F(SeveralLibraries, CommandWritesThemIntoOneFileAndReportsTheCounts)
{
    const auto path = [&](const char* name) { return (folder / name).string(); };
    const test_support::CommandRun run =
        test_support::runCommand({"--to=apkg", "-o", path("all.apkg"), path("cet4.gds"), path("cet6.gds"), path("extra.gds")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, path("all.apkg") + ": 6 entries of 3 libraries, 1 without a word left out\n");
    EXPECT_EQ(test_support::readAnkiPackage(folder / "all.apkg").notes.size(), 5u);

    const test_support::CommandRun emc = test_support::runCommand({"-o", path("all.emc"), path("cet4.gds"), path("cet6.gds")});
    EXPECT_EQ(emc.status, 2);
    EXPECT_NE(emc.err.find("an import file holds one library"), std::string::npos) << emc.err;

    // A library named twice goes in once.
    const std::string otherSpelling = (folder / "." / "cet4.gds").string();
    const test_support::CommandRun twice =
        test_support::runCommand({"--to=words", "-o", path("twice.txt"), path("cet4.gds"), otherSpelling});
    EXPECT_EQ(twice.status, 1);
    EXPECT_NE(twice.err.find("skipped: it is the same library as"), std::string::npos) << twice.err;
    EXPECT_EQ(test_support::readFile(folder / "twice.txt"), "abandon\nability\n");
    fs::remove(folder / "twice.txt");

    // Without -o each library gets its own file beside it.
    const test_support::CommandRun each = test_support::runCommand({"--to=tsv", path("cet4.gds"), path("cet6.gds")});
    EXPECT_EQ(each.status, 0) << each.err;
    EXPECT_EQ(test_support::readFile(folder / "cet4.tsv"), "abandon\tv. 放弃\nability\tn.\n");
    EXPECT_EQ(test_support::readFile(folder / "cet6.tsv"), "abandon\tv. 放弃\nabide\tv.\n");
}

// A run stopped from outside, in the middle of a library or once its last
// entry is read (during the format's own finish: the package's sorting,
// indexing and zipping), in every format: a stop, the old target as it was,
// and no temporary file or scratch folder anywhere.
struct StopCase {
    const TFormatChoice* format;
    std::uint64_t stopAt; // entries done when the stop is asked for; 0: as the format's finish begins
};

// Asks for the stop as the format's finish begins.
class StoppingInFinish final : public TTargetFormat {
public:
    StoppingInFinish(TTargetFormat& format, TRunObserver& observer) : format_(format), observer_(observer) {}

    std::error_code appendHeader(const TLibraryInfo& library, std::string& out) override
    {
        return format_.appendHeader(library, out);
    }
    void appendEntry(const TWordEntryView& entry, std::string& out) override { format_.appendEntry(entry, out); }
    std::error_code finish(const TWriteBytes& write) override
    {
        observer_.stop = true;
        return format_.finish(write);
    }
    void discard() noexcept override { format_.discard(); }

private:
    TTargetFormat& format_;
    TRunObserver& observer_;
};

class StoppedRun : public ::testing::TestWithParam<StopCase> {};

TEST_P(StoppedRun, LeavesTheTargetAsItWasAndNothingElse)
{
    ScratchFolder folder;
    ScratchFolder temporary;
    const TemporaryFolderOverride override(temporary.path());
    LibraryBuilder builder;
    for (std::size_t i = 0; i < 50000; ++i)
        builder.record("word" + std::to_string(i), "meaning");
    test_support::writeFile(folder / "big.gds", builder.bytes());
    test_support::writeFile(folder / "old", "old bytes");

    TRunObserver observer;
    observer.reportEvery = 1000;
    std::vector<std::uint64_t> reports;
    observer.entriesDone = [&](std::uint64_t done) {
        reports.push_back(done);
        if (GetParam().stopAt != 0 && done >= GetParam().stopAt)
            observer.stop = true;
    };
    TConversionOptions options;
    options.observer = &observer;
    const std::unique_ptr<TTargetFormat> format = GetParam().format->make(nullptr);
    StoppingInFinish finishing(*format, observer);
    TTargetFormat& used = GetParam().stopAt == 0 ? static_cast<TTargetFormat&>(finishing) : *format;
    TReadBuffers buffers;
    const TConversionResult result = convertLibrary(folder / "big.gds", folder / "old", used, buffers, options);

    EXPECT_EQ(result.outcome, TConversionResult::TOutcome::stopped);
    EXPECT_EQ(result.reason, std::errc::operation_canceled);
    if (GetParam().stopAt != 0) {
        EXPECT_EQ(reports.back(), GetParam().stopAt); // no report after the stop
    }
    EXPECT_EQ(test_support::readFile(folder / "old"), "old bytes");
    EXPECT_EQ(folder.listing(), "big.gds old");
    EXPECT_EQ(temporary.listing(), "");
}

std::vector<StopCase> stopCases()
{
    std::vector<StopCase> cases;
    for (const TFormatChoice& choice : formatChoices()) {
        cases.push_back({&choice, 20000});
        cases.push_back({&choice, 50000});
        cases.push_back({&choice, 0});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, StoppedRun, ::testing::ValuesIn(stopCases()), [](const auto& info) {
    const std::uint64_t at = info.param.stopAt;
    return std::string(info.param.format->name) +
           (at == 0 ? "InItsFinish" : at < 50000 ? "Midway" : "AfterTheLastEntry");
});

// A run that is followed but not stopped: the entries done, every
// reportEvery entries and after each library, and the same file.
TEST_F(SeveralLibraries, AFollowedRunReportsTheEntriesDone)
{
    TRunObserver observer;
    observer.reportEvery = 1;
    std::vector<std::uint64_t> reports;
    observer.entriesDone = [&](std::uint64_t done) { reports.push_back(done); };
    TConversionOptions options;
    options.observer = &observer;
    TTableFormat followed;
    ASSERT_TRUE(convertLibraries(sources, folder / "followed.tsv", followed, buffers, options).succeeded());
    // Each entry, and the last one of each library once more.
    EXPECT_EQ(reports, (std::vector<std::uint64_t>{1, 2, 2, 3, 4, 4, 5, 6, 6}));
    TTableFormat plain;
    ASSERT_TRUE(convertLibraries(sources, folder / "plain.tsv", plain, buffers).succeeded());
    EXPECT_EQ(test_support::readFile(folder / "followed.tsv"), test_support::readFile(folder / "plain.tsv"));
}

} // namespace
} // namespace ciku
