// The Anki package read back by Anki's rules over the table of awkward
// libraries (whose instantiation covers the word list's and the table's tests
// too); several libraries into one package; the same note ids in the Anki text
// file and the package, and on every run; card ids; no temporary file left;
// how far a followed package's finish is.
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

// The note ids of an Anki text file, as Anki imports it: it skips a note
// without its first field.
std::vector<std::string> textFileGuids(const fs::path& file)
{
    std::vector<std::string> guids;
    for (const test_support::AnkiNote& note : test_support::readAsAnki(test_support::readFile(file)).notes) {
        if (!note.word.empty())
            guids.push_back(note.guid);
    }
    return guids;
}

std::vector<std::string> packageGuids(const fs::path& package)
{
    std::vector<std::string> guids;
    for (const test_support::PackageNote& note : test_support::readAnkiPackage(package).notes)
        guids.push_back(note.guid);
    return guids;
}

TEST_P(AwkwardLibrary, PackageHoldsEveryEntryWithAWordAsAnkiReadsIt)
{
    TAnkiPackageFormat format;
    const TConversionResult result = convert(format, folder / "out.apkg");
    const std::vector<const Entry*> kept = entriesWithWords();
    EXPECT_EQ(result.leftOutCount, GetParam().recordCount() - kept.size());
    EXPECT_EQ(result.nonGbkEntryCount, GetParam().undecodable);

    const test_support::PackageContents package = test_support::readAnkiPackage(folder / "out.apkg");
    EXPECT_EQ(package.media, "{}");
    ASSERT_EQ(package.notes.size(), kept.size());
    std::set<std::string> guids;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(kept[i]->wordHtml);
        EXPECT_EQ(package.notes[i].word, kept[i]->wordHtml);
        EXPECT_EQ(package.notes[i].meaning, kept[i]->meaningHtml);
        EXPECT_FALSE(test_support::rendersAnkiMarkup(package.notes[i].word));
        EXPECT_FALSE(test_support::rendersAnkiMarkup(package.notes[i].meaning));
        EXPECT_EQ(package.notes[i].deck, GetParam().deck);
        EXPECT_EQ(package.notes[i].due, static_cast<std::int64_t>(i + 1));
        guids.insert(package.notes[i].guid);
    }
    EXPECT_EQ(guids.size(), kept.size()) << "every entry is its own note";
    EXPECT_EQ(package.nextPosition, static_cast<std::int64_t>(kept.size() + 1));
}

TEST_P(AwkwardLibrary, TextFileAndPackageNameTheSameNotes)
{
    TAnkiPackageFormat package;
    convert(package, folder / "out.apkg");
    TAnkiTextFormat text;
    convert(text, folder / "out.txt");

    for (const test_support::AnkiNote& note : test_support::readAsAnki(test_support::readFile(folder / "out.txt")).notes)
        EXPECT_EQ(note.deck, GetParam().deck);
    EXPECT_EQ(packageGuids(folder / "out.apkg"), textFileGuids(folder / "out.txt"));
}

TEST_F(SeveralLibraries, GoIntoOnePackageADeckEachInTheOrderGiven)
{
    TAnkiPackageFormat format;
    const TConversionResult result = convertLibraries(sources, folder / "all.apkg", format, buffers);
    ASSERT_TRUE(result.succeeded()) << cli::reasonText(result);
    EXPECT_EQ(result.entryCount, 6u);
    EXPECT_EQ(result.leftOutCount, 1u);

    const test_support::PackageContents package = test_support::readAnkiPackage(folder / "all.apkg");
    std::vector<std::pair<std::string, std::string>> cards;
    std::set<std::string> guids;
    std::set<std::int64_t> noteIds;
    for (const test_support::PackageNote& note : package.notes) {
        cards.emplace_back(note.deck, note.word);
        guids.insert(note.guid);
        noteIds.insert(note.noteId);
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"CET4", "abandon"}, {"CET4", "ability"}, {"CET6", "abandon"}, {"CET6", "abide"}, {"extra", "ability"}};
    EXPECT_EQ(cards, expected);
    EXPECT_EQ(guids.size(), 5u) << "CET6's abandon is a note of its own";
    EXPECT_EQ(noteIds.size(), 5u);
}

TEST_F(SeveralLibraries, GiveTheSameIdsOnEveryRunAndInTheTextFile)
{
    // The notes' time is the library's, so that an unchanged library imports
    // as unchanged.
    const auto libraryTime = std::chrono::file_clock::now() - std::chrono::hours(24 * 400);
    for (const fs::path& source : sources)
        fs::last_write_time(source, libraryTime);
    // As the system gives the time to the run (the C++ library of the web's
    // compiler has no file_clock::to_sys).
    platform::TFile library;
    platform::TFileVersion version;
    ASSERT_FALSE(platform::openRegularFile(cet4, library));
    ASSERT_FALSE(platform::fileVersion(library, version));
    const std::int64_t librarySeconds = platform::modificationSeconds(version);

    std::vector<std::vector<std::int64_t>> runs;
    for (const char* target : {"first.apkg", "second.apkg"}) {
        TAnkiPackageFormat format;
        ASSERT_TRUE(convertLibraries(sources, folder / target, format, buffers).succeeded());
        std::vector<std::int64_t> ids;
        for (const test_support::PackageNote& note : test_support::readAnkiPackage(folder / target).notes) {
            ids.push_back(note.noteId);
            ids.push_back(note.cardId);
            EXPECT_EQ(note.modified, librarySeconds);
        }
        runs.push_back(ids);
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(test_support::readFile(folder / "first.apkg"), test_support::readFile(folder / "second.apkg"));

    TAnkiTextFormat text;
    ASSERT_TRUE(convertLibraries(sources, folder / "all.txt", text, buffers).succeeded());
    EXPECT_EQ(textFileGuids(folder / "all.txt"), packageGuids(folder / "first.apkg"));
}

// A library's words, "<prefix>0" to "<prefix><count - 1>", with `extra`
// after the first half when given.
std::string libraryOfWords(std::string_view title, std::string_view prefix, std::size_t count,
                           std::string_view extra = {})
{
    LibraryBuilder builder;
    builder.titleFirstPart(title);
    for (std::size_t i = 0; i < count; ++i) {
        if (i == count / 2 && !extra.empty())
            builder.record(extra, "added");
        std::string word(prefix);
        word += std::to_string(i); // one append at a time: GCC 12 warns of a + chain here
        builder.record(word, "meaning");
    }
    return builder.bytes();
}

struct CardIdCase {
    const char* name;
    std::string first;  // the first package's library
    std::string second; // the second's
    bool sameLibrary;   // the second is the first, an entry added: its cards keep their ids
};

// Card ids are what importers that keep ids hold on to (Mnemosyne moves a
// card whose id it knows onto the new note): every id lies in Anki's range
// (before 2025, so that Anki's Check Database leaves it), two libraries'
// packages share no card id, and a library's cards keep theirs when an
// entry is added elsewhere.
TEST(PackageIds, StayInAnkisRangeApartBetweenLibrariesAndWithTheirEntries)
{
    const std::vector<CardIdCase> cases = {
        // Met on 44-bit hashes of the guid.
        {"PairFoundInAnEarlierRound", LibraryBuilder().titleFirstPart("CET4").record("a5499309", "x").bytes(),
         LibraryBuilder().titleFirstPart("CET6").record("b280065", "y").bytes(), false},
        {"LargeLibrariesOfTheSameWords", libraryOfWords("CET4", "w", 20000), libraryOfWords("CET6", "w", 20000),
         false},
        {"EntryAddedElsewhere", libraryOfWords("CET4", "w", 2000), libraryOfWords("CET4", "w", 2000, "new"), true},
    };
    constexpr std::int64_t firstId = 1'000'000'000'000;  // September 2001
    constexpr std::int64_t lastId = 1'735'689'600'000;   // 2025-01-01
    for (const CardIdCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        std::vector<std::map<std::string, std::int64_t>> cardIds; // per package, by guid
        for (const std::string* library : {&c.first, &c.second}) {
            test_support::writeFile(folder / "lib.gds", *library);
            TAnkiPackageFormat format;
            TReadBuffers buffers;
            ASSERT_TRUE(convertLibrary(folder / "lib.gds", folder / "out.apkg", format, buffers).succeeded());
            std::map<std::string, std::int64_t>& ids = cardIds.emplace_back();
            for (const test_support::PackageNote& note : test_support::readAnkiPackage(folder / "out.apkg").notes) {
                for (const std::int64_t id : {note.noteId, note.cardId}) {
                    EXPECT_GE(id, firstId);
                    EXPECT_LT(id, lastId);
                }
                ids[note.guid] = note.cardId;
            }
        }
        std::set<std::int64_t> firstIds;
        for (const auto& [guid, id] : cardIds[0])
            firstIds.insert(id);
        std::size_t kept = 0;
        for (const auto& [guid, id] : cardIds[1]) {
            const auto same = cardIds[0].find(guid);
            if (c.sameLibrary && same != cardIds[0].end()) {
                EXPECT_EQ(id, same->second) << guid;
                ++kept;
            } else {
                EXPECT_EQ(firstIds.count(id), 0u) << guid << " takes the card id " << id << " of another note";
            }
        }
        EXPECT_EQ(kept, c.sameLibrary ? cardIds[0].size() : 0u);
    }
}

// The package is built in a private folder among the temporary files; it
// goes, with the database in it, whether the run succeeds or fails late.
TEST_F(SeveralLibraries, PackageLeavesNoTemporaryFilesBehind)
{
    ScratchFolder temporary;
    const TemporaryFolderOverride override(temporary.path());

    TAnkiPackageFormat succeeding;
    ASSERT_TRUE(convertLibraries(sources, folder / "all.apkg", succeeding, buffers).succeeded());
    EXPECT_EQ(temporary.listing(), "");

    // A stream that cannot be written: the run fails only when the finished
    // package is handed on.
    test_support::writeFile(folder / "read-only", "");
    platform::TFile readOnly;
    ASSERT_FALSE(platform::openRegularFile(folder / "read-only", readOnly));
    TAnkiPackageFormat failing;
    const TConversionResult result = convertLibrariesToStream(sources, readOnly, "stream", failing, buffers);
    EXPECT_EQ(result.outcome, TConversionResult::TOutcome::writeFailed);
    EXPECT_EQ(temporary.listing(), "");
    EXPECT_EQ(folder.listing(), "all.apkg cet4.gds cet6.gds extra.gds read-only");
}

// A followed package says how far its own work after the last entry is (the
// sorting, indexing and zipping that take most of a large package's time),
// in steps that only rise and end at the whole, and writes the same file.
TEST(FollowedPackage, ReportsItsFinishAfterTheLastEntryUpToTheWhole)
{
    ScratchFolder folder;
    LibraryBuilder builder;
    for (std::size_t i = 0; i < 20000; ++i)
        builder.record("word" + std::to_string(i), "meaning " + std::to_string(i));
    test_support::writeFile(folder / "big.gds", builder.bytes());

    TRunObserver observer;
    std::uint64_t entriesDone = 0;
    std::vector<std::pair<std::uint64_t, double>> shares; // entries done then, share
    observer.entriesDone = [&](std::uint64_t done) { entriesDone = done; };
    observer.finishing = [&](double share) { shares.emplace_back(entriesDone, share); };
    TConversionOptions options;
    options.observer = &observer;
    TReadBuffers buffers;
    TAnkiPackageFormat followed;
    ASSERT_TRUE(convertLibrary(folder / "big.gds", folder / "followed.apkg", followed, buffers, options).succeeded());

    ASSERT_FALSE(shares.empty());
    std::set<double> distinct;
    double before = 0;
    for (const auto& [done, share] : shares) {
        EXPECT_EQ(done, 20000u);
        EXPECT_GE(share, before);
        EXPECT_LE(share, 1.0);
        before = share;
        distinct.insert(share);
    }
    EXPECT_EQ(shares.back().second, 1.0);
    // The cards, each index and the zip each move it.
    EXPECT_GE(distinct.size(), 12u);
    TAnkiPackageFormat plain;
    ASSERT_TRUE(convertLibrary(folder / "big.gds", folder / "plain.apkg", plain, buffers).succeeded());
    EXPECT_EQ(test_support::readFile(folder / "followed.apkg"), test_support::readFile(folder / "plain.apkg"));
}

} // namespace
} // namespace ciku
