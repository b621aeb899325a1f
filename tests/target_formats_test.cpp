// The Anki package, the word list and the table, read back by their own
// rules over a table of awkward libraries; several libraries into one file;
// the same note ids in the Anki text file and the package, and on every run.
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
using test_support::LibraryBuilder;
using test_support::ScratchFolder;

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

// One entry of a library, and what each format must make of it.
struct Entry {
    std::string word;    // GBK bytes as the record holds them
    std::string meaning;
    std::string wordHtml; // in the package and the text file; empty: left out
    std::string meaningHtml;
    std::string wordLine; // in the word list and the table
    std::string meaningLine;
};

struct LibraryCase {
    const char* name;
    std::string title; // GBK
    std::string fileName;
    std::string deck;
    std::vector<Entry> entries;
    std::size_t undecodable = 0; // entries with bytes that are not GBK
};

std::ostream& operator<<(std::ostream& out, const LibraryCase& c)
{
    return out << c.name;
}

const std::string fffd = "\xEF\xBF\xBD";

const std::vector<LibraryCase> awkwardLibraries = {
    {"EntitiesAndQuotes", "CET4", "cet4.gds", "CET4",
     {{"R&D", "a & b", "R&amp;D", "a &amp; b", "R&D", "a & b"},
      {"<b>bold</b>", "x<y>z", "&lt;b&gt;bold&lt;/b&gt;", "x&lt;y&gt;z", "<b>bold</b>", "x<y>z"},
      {"say \"hi\"", "<img src=\"a.jpg\">", "say &quot;hi&quot;", "&lt;img src=&quot;a.jpg&quot;&gt;", "say \"hi\"",
       "<img src=\"a.jpg\">"},
      {"abandon", "v. \xB7\xC5\xC6\xFA", "abandon", "v. 放弃", "abandon", "v. 放弃"}}},
    {"TabsAndLineBreaks", "Lines", "lines.gds", "Lines",
     {{"a\tb", "c\t\td", "a\tb", "c\t\td", "a b", "c d"},
      {"one\ntwo", "x\r\n\r\ny", "one<br>two", "x<br><br>y", "one two", "x y"},
      {"one\rtwo", "x \n y", "one\rtwo", "x <br> y", "one two", "x y"},
      {"#first", "a\x1F" "b", "#first", "a&#31;b", "#first", "a\x1F" "b"}}},
    {"BytesThatAreNotGbk", "Bytes", "bytes.gds", "Bytes",
     {{"ab\xFF", "\xB4\xCA\xFF\xBF\xE2", "ab" + fffd, "词" + fffd + "库", "ab" + fffd, "词" + fffd + "库"},
      {"fine", "ok", "fine", "ok", "fine", "ok"}},
     1},
    {"EmptyTitle", "", "my words.gds", "my words",
     {{"apple", "n. \xC6\xBB\xB9\xFB", "apple", "n. 苹果", "apple", "n. 苹果"}}},
    {"SameWordTwice", "Twice", "twice.gds", "Twice",
     {{"abandon", "v. \xB7\xC5\xC6\xFA", "abandon", "v. 放弃", "abandon", "v. 放弃"},
      {"able", "adj.", "able", "adj.", "able", "adj."},
      {"abandon", "n. \xB7\xC5\xC8\xCE", "abandon", "n. 放任", "abandon", "n. 放任"}}},
    {"EntryWithoutAWord", "Gaps", "gaps.gds", "Gaps",
     {{"   ", "blank word", "", "", "", ""},
      {"word", "", "word", "", "word", ""},
      {"", "", "", "", "", ""},
      {"2002", "year", "2002", "year", "2002", "year"}}},
};

class AwkwardLibrary : public ::testing::TestWithParam<LibraryCase> {
protected:
    AwkwardLibrary()
    {
        LibraryBuilder builder;
        builder.titleFirstPart(GetParam().title);
        for (const Entry& entry : GetParam().entries)
            builder.record(entry.word, entry.meaning);
        test_support::writeFile(source, builder.bytes());
    }

    std::vector<const Entry*> entriesWithWords() const
    {
        std::vector<const Entry*> kept;
        for (const Entry& entry : GetParam().entries) {
            if (!entry.wordHtml.empty())
                kept.push_back(&entry);
        }
        return kept;
    }

    TConversionResult convert(TTargetFormat& format, const fs::path& target)
    {
        const TConversionResult result = convertLibrary(source, target, format, buffers);
        EXPECT_TRUE(result.succeeded()) << cli::reasonText(result);
        EXPECT_EQ(result.entryCount, GetParam().entries.size());
        return result;
    }

    ScratchFolder folder;
    fs::path source = folder / GetParam().fileName;
    TReadBuffers buffers;
};

TEST_P(AwkwardLibrary, PackageHoldsEveryEntryWithAWordAsAnkiReadsIt)
{
    TAnkiPackageFormat format;
    const TConversionResult result = convert(format, folder / "out.apkg");
    const std::vector<const Entry*> kept = entriesWithWords();
    EXPECT_EQ(result.leftOutCount, GetParam().entries.size() - kept.size());
    EXPECT_EQ(result.nonGbkEntryCount, GetParam().undecodable);

    const test_support::PackageContents package = test_support::readAnkiPackage(folder / "out.apkg");
    EXPECT_EQ(package.media, "{}");
    ASSERT_EQ(package.notes.size(), kept.size());
    std::set<std::string> guids;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(kept[i]->wordHtml);
        EXPECT_EQ(package.notes[i].word, kept[i]->wordHtml);
        EXPECT_EQ(package.notes[i].meaning, kept[i]->meaningHtml);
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

TEST_P(AwkwardLibrary, WordListHoldsEachWordOnceOnALineOfItsOwn)
{
    TWordListFormat format;
    const TConversionResult result = convert(format, folder / "out.words.txt");
    std::string expected;
    std::set<std::string> seen;
    for (const Entry* entry : entriesWithWords()) {
        if (seen.insert(entry->wordLine).second)
            expected += entry->wordLine + "\n";
    }
    const std::string file = test_support::readFile(folder / "out.words.txt");
    EXPECT_EQ(file, expected);
    EXPECT_FALSE(file.starts_with("\xEF\xBB\xBF"));
    EXPECT_EQ(file.find("\n\n"), std::string::npos);
    EXPECT_EQ(result.leftOutCount, GetParam().entries.size() - entriesWithWords().size());
}

TEST_P(AwkwardLibrary, TableHoldsAWordAndMeaningLinePerEntryWithAWord)
{
    TTableFormat format;
    const TConversionResult result = convert(format, folder / "out.tsv");
    EXPECT_EQ(result.nonGbkEntryCount, GetParam().undecodable);
    std::vector<std::pair<std::string, std::string>> rows;
    const std::string file = test_support::readFile(folder / "out.tsv");
    for (std::size_t start = 0; start < file.size();) {
        const std::size_t end = file.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "every line ends with LF";
        const std::string line = file.substr(start, end - start);
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        EXPECT_EQ(line.find('\t', tab + 1), std::string::npos) << "one TAB a line: " << line;
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
        rows.emplace_back(line.substr(0, tab), line.substr(tab + 1));
        start = end + 1;
    }
    std::vector<std::pair<std::string, std::string>> expected;
    for (const Entry* entry : entriesWithWords())
        expected.emplace_back(entry->wordLine, entry->meaningLine);
    EXPECT_EQ(rows, expected);
}

INSTANTIATE_TEST_SUITE_P(Formats, AwkwardLibrary, ::testing::ValuesIn(awkwardLibraries),
                         [](const auto& info) { return std::string(info.param.name); });

class SeveralLibraries : public ::testing::Test {
protected:
    SeveralLibraries()
    {
        // Two libraries whose first entries are the same, and one without a title.
        test_support::writeFile(cet4, LibraryBuilder()
                                     .titleFirstPart("CET4")
                                     .record("abandon", "v. \xB7\xC5\xC6\xFA")
                                     .record("ability", "n.")
                                     .bytes());
        test_support::writeFile(cet6, LibraryBuilder()
                                     .titleFirstPart("CET6")
                                     .record("abandon", "v. \xB7\xC5\xC6\xFA")
                                     .record("abide", "v.")
                                     .bytes());
        test_support::writeFile(untitled, LibraryBuilder().record("ability", "n.").record("   ", "x").bytes());
    }

    ScratchFolder folder;
    fs::path cet4 = folder / "cet4.gds";
    fs::path cet6 = folder / "cet6.gds";
    fs::path untitled = folder / "extra.gds";
    std::vector<fs::path> sources = {cet4, cet6, untitled};
    TReadBuffers buffers;
};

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
        builder.record(std::string(prefix) + std::to_string(i), "meaning");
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

TEST_F(SeveralLibraries, WordListHoldsEachWordOnceAcrossThemAll)
{
    TWordListFormat words;
    ASSERT_TRUE(convertLibraries(sources, folder / "all.words.txt", words, buffers).succeeded());
    EXPECT_EQ(test_support::readFile(folder / "all.words.txt"), "abandon\nability\nabide\n");

    TTableFormat table;
    ASSERT_TRUE(convertLibraries(sources, folder / "all.tsv", table, buffers).succeeded());
    EXPECT_EQ(test_support::readFile(folder / "all.tsv"),
              "abandon\tv. 放弃\nability\tn.\nabandon\tv. 放弃\nabide\tv.\nability\tn.\n");
}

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

// Points the system's folder for temporary files somewhere else while it lives.
class TemporaryFolderOverride {
public:
    explicit TemporaryFolderOverride(const fs::path& folder)
    {
#ifdef _WIN32
        if (const wchar_t* value = _wgetenv(variable))
            old_ = value;
        _wputenv_s(variable, folder.c_str());
#else
        if (const char* value = std::getenv(variable))
            old_ = value;
        setenv(variable, folder.c_str(), 1);
#endif
    }
    ~TemporaryFolderOverride()
    {
#ifdef _WIN32
        _wputenv_s(variable, old_ ? old_->c_str() : L"");
#else
        if (old_)
            setenv(variable, old_->c_str(), 1);
        else
            unsetenv(variable);
#endif
    }
    TemporaryFolderOverride(const TemporaryFolderOverride&) = delete;
    TemporaryFolderOverride& operator=(const TemporaryFolderOverride&) = delete;

private:
#ifdef _WIN32
    static constexpr const wchar_t* variable = L"TMP";
    std::optional<std::wstring> old_;
#else
    static constexpr const char* variable = "TMPDIR";
    std::optional<std::string> old_;
#endif
};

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
