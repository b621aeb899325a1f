// What the tests of the target formats share: a table of awkward libraries
// (entities, line breaks, bytes that are not GBK, gaps) with what each format
// must make of every entry, a folder of several libraries, and the system's
// folder for temporary files pointed elsewhere.
#pragma once

#include "failure_text.h"
#include "gds_reader.h"
#include "generation_run.h"
#include "library_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace ciku::test_support {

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
    std::size_t emptyRecords = 0; // records without a word after the entries, left out everywhere

    std::size_t recordCount() const { return entries.size() + emptyRecords; }
};

inline std::ostream& operator<<(std::ostream& out, const LibraryCase& c)
{
    return out << c.name;
}

inline const std::string fffd = "\xEF\xBF\xBD";

inline const std::vector<LibraryCase> awkwardLibraries = {
    {"EntitiesAndQuotes", "CET4", "cet4.gds", "CET4",
     {{"R&D", "a & b", "R&amp;D", "a &amp; b", "R&D", "a & b"},
      {"<b>bold</b>", "x<y>z", "&lt;b&gt;bold&lt;/b&gt;", "x&lt;y&gt;z", "<b>bold</b>", "x<y>z"},
      {"say \"hi\"", "<img src=\"a.jpg\">", "say &quot;hi&quot;", "&lt;img src=&quot;a.jpg&quot;&gt;", "say \"hi\"",
       "<img src=\"a.jpg\">"},
      {"abandon", "v. \xB7\xC5\xC6\xFA", "abandon", "v. 放弃", "abandon", "v. 放弃"}}},
    {"TabsAndLineBreaks", "Lines", "lines.gds", "Lines",
     {{"a\tb", "c\t\td", "a\tb", "c\t\td", "a b", "c d"},
      {"one\ntwo", "x\r\n\r\ny", "one<br>two", "x<br><br>y", "one two", "x y"},
      {"one\rtwo", "x \n y", "one<br>two", "x <br> y", "one two", "x y"},
      {"a\r\rb", "c\r\nd\re", "a<br><br>b", "c<br>d<br>e", "a b", "c d e"},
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
    // What Anki would render rather than show: sound, text to speech, LaTeX
    // and MathJax, shown as the characters they are.
    {"AnkisOwnMarkup", "Markup", "markup.gds", "Markup",
     {{"[sound:a.mp3]", "[latex]x^2[/latex]", "&#91;sound:a.mp3]", "&#91;latex]x^2&#91;/latex]", "[sound:a.mp3]",
       "[latex]x^2[/latex]"},
      {"[$]a[/$]", "[$$]b[/$$]", "&#91;$]a&#91;/$]", "&#91;$$]b&#91;/$$]", "[$]a[/$]", "[$$]b[/$$]"},
      {"[SOUND:B.MP3]", "[anki:tts lang=en]hi[/anki:tts]", "&#91;SOUND:B.MP3]",
       "&#91;anki:tts lang=en]hi&#91;/anki:tts]", "[SOUND:B.MP3]", "[anki:tts lang=en]hi[/anki:tts]"},
      {"\\(x\\)", "\\[y\\]", "\\<span></span>(x\\)", "\\<span></span>&#91;y\\]", "\\(x\\)", "\\[y\\]"}}},
    // Words whose hashes meet: on the 40 bits the word list once compared
    // (word485620, word876079), and on the 32 bits its table compares before
    // the words themselves (word1652, word67108; see WordList.PairsMeet...).
    {"WordsThatMeetOnAShortHash", "Hashes", "hashes.gds", "Hashes",
     {{"word485620", "a", "word485620", "a", "word485620", "a"},
      {"word876079", "b", "word876079", "b", "word876079", "b"},
      {"word1652", "c", "word1652", "c", "word1652", "c"},
      {"word67108", "d", "word67108", "d", "word67108", "d"},
      {"word1652", "e", "word1652", "e", "word1652", "e"}}},
    // What the word list keeps grows with the words, not the records.
    {"ManyRecordsWithoutAWord", "Sparse", "sparse.gds", "Sparse",
     {{"apple", "n.", "apple", "n.", "apple", "n."}},
     0,
     100000},
};

class AwkwardLibrary : public ::testing::TestWithParam<LibraryCase> {
protected:
    AwkwardLibrary()
    {
        LibraryBuilder builder;
        builder.titleFirstPart(GetParam().title);
        for (const Entry& entry : GetParam().entries)
            builder.record(entry.word, entry.meaning);
        for (std::size_t i = 0; i < GetParam().emptyRecords; ++i)
            builder.record("", "");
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

    TConversionResult convert(TTargetFormat& format, const std::filesystem::path& target)
    {
        const TConversionResult result = convertLibrary(source, target, format, buffers);
        EXPECT_TRUE(result.succeeded()) << cli::reasonText(result);
        EXPECT_EQ(result.entryCount, GetParam().recordCount());
        return result;
    }

    ScratchFolder folder;
    std::filesystem::path source = folder / GetParam().fileName;
    TReadBuffers buffers;
};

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
    std::filesystem::path cet4 = folder / "cet4.gds";
    std::filesystem::path cet6 = folder / "cet6.gds";
    std::filesystem::path untitled = folder / "extra.gds";
    std::vector<std::filesystem::path> sources = {cet4, cet6, untitled};
    TReadBuffers buffers;
};

// Points the system's folder for temporary files somewhere else while it lives.
class TemporaryFolderOverride {
public:
    explicit TemporaryFolderOverride(const std::filesystem::path& folder)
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

} // namespace ciku::test_support
