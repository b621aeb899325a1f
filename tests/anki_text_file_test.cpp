// The Anki text file as Anki's File → Import reads it: header, fields, note ids, the deck.
#include "formats/anki_text_file.h"
#include "anki_reader.h"
#include "format_fixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace ciku {
namespace {

using test_support::AwkwardLibrary;
using test_support::readAsAnki;

TWordEntryView entryView(std::string_view word, std::string_view meaning)
{
    TWordEntryView entry;
    entry.word = word;
    entry.meaning = meaning;
    return entry;
}

TEST(AnkiFileHeader, StartsWithTheMarkAndNamesTheSeparatorHtmlAndColumns)
{
    // The whole header, byte for byte: the UTF-8 byte order mark, tab-separated fields, fields
    // read as HTML, the deck in the third column and the note id in the fourth, which is why each
    // record read back has four fields.
    EXPECT_EQ(ankiFileHeader(), "\xEF\xBB\xBF#separator:tab\n#html:true\n#deck column:3\n#guid column:4\n");
}

// One case of the table: a label for the failure trace, the GBK bytes written, and the HTML Anki
// must show for each field after import.
struct AwkwardEntry {
    const char* what;
    std::string word;    // GBK bytes
    std::string meaning; // GBK bytes
    std::string wordHtml;
    std::string meaningHtml;
};

// Every awkward text comes back from the file as the HTML that shows it; an
// entry without a word is left out and counted.
TEST(AnkiFileFormat, AwkwardTextsReadBackAsTheirHtml)
{
    // The UTF-8 encoding of U+FFFD, which takes the place of each byte that is not GBK; in the
    // "not GBK" meaning only the bad byte is replaced and the characters around it still decode.
    const std::string fffd = "\xEF\xBF\xBD";
    // A tab comes back as a tab while the record keeps its four fields; LF, CR LF and a lone CR
    // each become <br>, and a leading '[' or a MathJax opener is broken up so Anki neither plays
    // nor renders it.
    const std::vector<AwkwardEntry> entries = {
        {"plain", "abandon", "v. \xB7\xC5\xC6\xFA", "abandon", "v. 放弃"},
        {"ampersand", "R&D", "a & b", "R&amp;D", "a &amp; b"},
        {"markup", "<b>bold</b>", "x<y>z", "&lt;b&gt;bold&lt;/b&gt;", "x&lt;y&gt;z"},
        {"quotes", "say \"hi\"", "\"quoted\"", "say &quot;hi&quot;", "&quot;quoted&quot;"},
        {"tab", "a\tb", "c\td", "a\tb", "c\td"},
        {"line feed", "one\ntwo", "x\ny", "one<br>two", "x<br>y"},
        {"CR LF", "one\r\ntwo", "x\r\n\r\ny", "one<br>two", "x<br><br>y"},
        {"lone CR", "one\rtwo", "x\r", "one<br>two", "x<br>"},
        {"comment mark first", "#define", "#x", "#define", "#x"},
        {"quote, tab and LF together", "\"a\"\tb\nc", "-", "&quot;a&quot;\tb<br>c", "-"},
        {"not GBK", "ab\xFF", "\xB4\xCA\xFF\xBF\xE2", "ab" + fffd, "词" + fffd + "库"},
        {"field separator of Anki", "a\x1F" "b", "c", "a&#31;b", "c"},
        {"empty word, left out", "", "meaning", "", ""},
        {"Anki's sound and LaTeX", "[sound:a.mp3]", "[latex]x^2[/latex] [$]y[/$]", "&#91;sound:a.mp3]",
         "&#91;latex]x^2&#91;/latex] &#91;$]y&#91;/$]"},
        {"MathJax", "\\(x\\)", "\\[y\\] \\\\(z", "\\<span></span>(x\\)", "\\<span></span>&#91;y\\] \\\\<span></span>(z"},
        {"the same word twice", "abandon", "n. \xB7\xC5\xC8\xCE", "abandon", "n. 放任"},
    };

    TAnkiTextFormat format;
    std::string file;
    // A false error code means the header was written; the first field of the library info becomes
    // the deck of each note.
    ASSERT_FALSE(format.appendHeader({"Deck", "lib.gds"}, file));
    for (std::size_t i = 0; i < entries.size(); ++i)
        format.appendEntry(entryView(entries[i].word, entries[i].meaning), file);
    // Only the "not GBK" entry has a byte that does not decode, so exactly one entry is counted.
    EXPECT_EQ(format.nonGbkEntryCount(), 1u);

    EXPECT_EQ(format.leftOutCount(), 1u);
    // Mirrors the format's filter so note i lines up with kept[i], which relies on notes coming
    // back in the order the entries went in.
    std::vector<const AwkwardEntry*> kept;
    for (const AwkwardEntry& entry : entries) {
        if (!entry.word.empty())
            kept.push_back(&entry);
    }

    const test_support::AnkiImport import = readAsAnki(file);
    EXPECT_EQ(import.options.at("html"), "true");
    ASSERT_EQ(import.notes.size(), kept.size());
    std::set<std::string> guids;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(kept[i]->what);
        EXPECT_EQ(import.records[i].size(), 4u);
        EXPECT_EQ(import.notes[i].word, kept[i]->wordHtml);
        EXPECT_EQ(import.notes[i].meaning, kept[i]->meaningHtml);
        EXPECT_EQ(import.notes[i].deck, "Deck");
        // No sound, LaTeX or MathJax markup is left for Anki to act on.
        EXPECT_FALSE(test_support::rendersAnkiMarkup(import.notes[i].word));
        EXPECT_FALSE(test_support::rendersAnkiMarkup(import.notes[i].meaning));
        guids.insert(import.notes[i].guid);
    }
    // The two "abandon" entries must still get different ids.
    EXPECT_EQ(guids.size(), kept.size()) << "every entry is its own note";
}

TEST(AnkiFileFormat, CountsEntriesNotBytesThatAreNotGbk)
{
    TAnkiTextFormat format;
    std::string file;
    ASSERT_FALSE(format.appendHeader({"", "lib.gds"}, file));
    // Both fields here hold bad bytes yet the entry counts once; the next entry is valid GBK and
    // the last ends in a lead byte with no second byte, so the total is 2 rather than one per bad
    // byte.
    format.appendEntry(entryView("\xFF\xFF", "\x80\xFF"), file);
    format.appendEntry(entryView("fine", "\xB4\xCA"), file);
    format.appendEntry(entryView("a", "\xB4"), file);
    EXPECT_EQ(format.nonGbkEntryCount(), 2u);
}

// The id stays with the word: a meaning corrected, or an entry added before
// it, leaves it as it was; the second "abandon" is a note of its own.
TEST(AnkiFileFormat, NoteIdsFollowTheWordAndItsOccurrenceNotThePlace)
{
    // Writes the entries under deck "CET4" and maps each word|meaning pair to its note id, so two
    // runs are compared by content, not position.
    const auto guids = [](const std::vector<std::pair<std::string, std::string>>& entries) {
        TAnkiTextFormat format;
        std::string file;
        EXPECT_FALSE(format.appendHeader({"CET4", "lib.gds"}, file));
        for (std::size_t i = 0; i < entries.size(); ++i)
            format.appendEntry(entryView(entries[i].first, entries[i].second), file);
        std::map<std::string, std::string> byEntry;
        for (const test_support::AnkiNote& note : readAsAnki(file).notes)
            byEntry[note.word + "|" + note.meaning] = note.guid;
        return byEntry;
    };
    const auto before = guids({{"abandon", "v. 1"}, {"able", "adj."}, {"abandon", "n. 2"}});
    // The new entry shifts every position, and the first "abandon" gets a new meaning.
    const auto after = guids({{"new", "x"}, {"abandon", "v. one"}, {"able", "adj."}, {"abandon", "n. 2"}});
    EXPECT_EQ(after.at("abandon|v. one"), before.at("abandon|v. 1"));
    EXPECT_EQ(after.at("able|adj."), before.at("able|adj."));
    EXPECT_EQ(after.at("abandon|n. 2"), before.at("abandon|n. 2"));
    EXPECT_NE(before.at("abandon|v. 1"), before.at("abandon|n. 2"));
    // The id is built from the deck, the word and its occurrence counted from 1, so a changed
    // meaning or position leaves it alone.
    EXPECT_EQ(before.at("abandon|v. 1"), ankiNoteGuid("CET4", "abandon", 1));
    EXPECT_EQ(before.at("abandon|n. 2"), ankiNoteGuid("CET4", "abandon", 2));
}

TEST(AnkiFileFormat, TakesTheDeckFromTheDecodedTitleAndWritesItBackWhole)
{
    TAnkiTextFormat format;
    std::string file;
    // "#1 "词库"" and a TAB, in GBK
    ASSERT_FALSE(format.appendHeader({"#1 \"\xB4\xCA\xBF\xE2\"\t", "lib.gds"}, file));
    format.appendEntry(entryView("word", "meaning"), file);
    const test_support::AnkiImport import = readAsAnki(file);
    ASSERT_EQ(import.notes.size(), 1u);
    // The title is decoded from GBK; its leading '#' and its quotes survive although '#' opens
    // header lines and quotes enclose fields, and the trailing tab does not reach the deck.
    EXPECT_EQ(import.notes[0].deck, "#1 \"词库\"");
}

// Over the table of awkward libraries: a note per entry with a word, as the
// package holds it, and Anki renders nothing of the text; the entries
// without a word are left out and counted.
TEST_P(AwkwardLibrary, TextFileHoldsEveryEntryWithAWordAsAnkiReadsIt)
{
    TAnkiTextFormat format;
    const TConversionResult result = convert(format, folder / "out.txt");
    const std::vector<const test_support::Entry*> kept = entriesWithWords();
    // The library's records without a word are left out and counted, and undecodable entries match
    // the fixture's own count.
    EXPECT_EQ(result.leftOutCount, GetParam().recordCount() - kept.size());
    EXPECT_EQ(result.nonGbkEntryCount, GetParam().undecodable);
    const test_support::AnkiImport import = readAsAnki(test_support::readFile(folder / "out.txt"));
    // kept is in library order, so note i is compared with the i-th entry that has a word.
    ASSERT_EQ(import.notes.size(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(kept[i]->wordHtml);
        EXPECT_EQ(import.notes[i].word, kept[i]->wordHtml);
        EXPECT_EQ(import.notes[i].meaning, kept[i]->meaningHtml);
        EXPECT_FALSE(test_support::rendersAnkiMarkup(import.notes[i].word));
        EXPECT_FALSE(test_support::rendersAnkiMarkup(import.notes[i].meaning));
    }
}

} // namespace
} // namespace ciku
