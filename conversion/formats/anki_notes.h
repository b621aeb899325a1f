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

// Appends UTF-8 text as the HTML of a note field: &, <, > and " as entities,
// LF and CR LF as <br>, byte 0x1F (which joins a note's fields) as &#31;.
void appendAnkiHtml(std::string& out, std::string_view utf8Text);

// A note id (Anki's guid): "ciku-" and 16 hexadecimal digits, from the deck's
// name, the word as the library holds it (GBK bytes) and which occurrence of
// that word in the deck the entry is (1 for the first). So ids differ between
// libraries, stay when a meaning is corrected or an entry is added elsewhere,
// and are the same on every run.
std::string ankiNoteGuid(std::string_view deckName, std::string_view gbkWord, std::uint32_t occurrence);

// The integer ids Anki keeps beside the guid, derived from it (and a deck's
// from its name): milliseconds since 1970 as Anki's own are, between 2001 and
// about 2560, so that every Anki shows them as dates.
std::int64_t ankiNoteNumber(std::string_view guid);
std::int64_t ankiCardNumber(std::string_view guid);
std::int64_t ankiDeckNumber(std::string_view deckName);

// Numbers the entries of a run's decks as ankiNoteGuid needs them.
class TAnkiNoteIds {
public:
    void reserve(std::uint64_t entries) { occurrences_.reserve(entries); }
    std::string guidFor(std::string_view deckName, std::string_view gbkWord);

private:
    TOccurrenceCounter occurrences_;
};

} // namespace ciku
