// What the Anki text file and the Anki package share: the deck a library goes
// to, the notes' ids, and a field's text as the HTML Anki keeps.
#pragma once

#include "formats/occurrence_counter.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace ciku {

// The deck the notes go to: the decoded title, trimmed; the file name
// without its extension when the title is empty. The name is given the form
// Anki itself would store it in, so that every note finds the deck the first
// one created rather than making one deck each; a name that Anki would read
// as a deck id gets a word added.
std::string ankiDeckName(std::string_view utf8Title, const std::filesystem::path& libraryPath);

// Appends UTF-8 text as the HTML of a note field, so that a card shows
// exactly the text: &, <, > and " as entities; LF, CR LF and a lone CR as
// <br>; byte 0x1F (which joins a note's fields) as &#31;. Anki's own markup
// is kept from taking effect: every '[' as &#91; ([sound:...], [latex],
// [$], [$$], [anki:tts]), and an empty element between a backslash and the
// '(' or '[' after it, which would start MathJax's math.
void appendAnkiHtml(std::string& out, std::string_view utf8Text);

// A note field's text as Anki sorts and checks it: without HTML tags, with
// the entities appendAnkiHtml writes decoded.
std::string ankiFieldText(std::string_view html);

// A note id (Anki's guid): "ciku-" and 16 hexadecimal digits, from the deck's
// name, the word as the library holds it (GBK bytes) and which occurrence of
// that word in the deck the entry is (1 for the first). So ids differ between
// libraries, stay when a meaning is corrected or an entry is added elsewhere,
// and are the same on every run.
std::string ankiNoteGuid(std::string_view deckName, std::string_view gbkWord, std::uint32_t occurrence);

// The integer ids Anki keeps beside the guid: milliseconds since 1970, as
// Anki's own are, from September 2001 up to December 2024 and never later,
// so that every Anki shows them as dates and none renumbers them (Anki's
// Check Database renumbers ids later than the next day). A note's id only
// ties its card to it within a package; a card's id is what importers that
// keep ids hold on to (Mnemosyne), so it follows the guid and stays within
// its deck's region.
inline constexpr std::int64_t ankiFirstId = 1'000'000'000'000;
inline constexpr std::int64_t ankiIdSpan = 734'000'000'000;

// The ids a deck's cards take: a region of the span placed by the deck's
// name, twice as large as the deck's cards or more (2^21 ids for up to 2^20
// cards), so that the cards of two decks share an id only where their
// regions meet.
struct TAnkiIdRegion {
    std::int64_t first = 0;
    std::int64_t size = 0;
};
TAnkiIdRegion ankiCardRegion(std::string_view deckName, std::uint64_t cards);

// Where in its deck's region a card's id falls, from its note's guid: the id
// is region.first + offset % region.size, or the next free one when another
// card took it. So it stays when a meaning is corrected or an entry is added
// elsewhere.
std::int64_t ankiCardOffset(std::string_view guid);

// The id of the `position`th note of a package (from 1) whose first deck is
// `firstDeckName`: counted on from a place the name chooses, around the span.
std::int64_t ankiNoteNumber(std::string_view firstDeckName, std::int64_t position);

// A deck's id, from its name, anywhere in the span.
std::int64_t ankiDeckNumber(std::string_view deckName);

// Numbers the entries of a run's decks as ankiNoteGuid needs them.
class TAnkiNoteIds {
public:
    std::string guidFor(std::string_view deckName, std::string_view gbkWord);

private:
    TOccurrenceCounter occurrences_;
};

} // namespace ciku
