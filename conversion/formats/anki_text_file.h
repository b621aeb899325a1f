// The Anki text file: one note per library entry, in the form Anki's
// "File > Import" reads: UTF-8 with a byte-order mark, "#key:value" header
// lines, then one line of tab-separated columns per note. Anki reads headers
// after the mark from 2.1.58 on (2.1.54 to 2.1.57 only without a mark).
#pragma once

#include "formats/anki_notes.h"
#include "formats/text_format.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace ciku {

// Columns of every note line, counted from 1 as Anki counts them: the word
// and the meaning come first, then the deck and the note id.
inline constexpr int ankiDeckColumn = 3;
inline constexpr int ankiGuidColumn = 4;

// The byte-order mark and the header lines, each ending with LF.
std::string ankiFileHeader();

// Appends a note field: UTF-8 text as HTML (appendAnkiHtml), quoted when
// Anki's reader needs it.
void appendAnkiNoteField(std::string& out, std::string_view utf8Text);

// Appends a field Anki takes as plain text (deck, note id), quoted when needed.
void appendAnkiPlainField(std::string& out, std::string_view utf8Text);

// The Anki text file as a target of the generation run: one or several
// libraries, a deck each. An entry without a word is left out, as from the
// package.
class TAnkiTextFormat final : public TTextFormat {
public:
    // Fails when the system has no GBK converter to give.
    std::error_code appendHeader(const TLibraryInfo& library, std::string& out) override;
    void appendEntry(const TWordEntryView& entry, std::string& out) override;

private:
    TAnkiNoteIds ids_;
    std::string deckName_;
    std::string deckField_; // the deck column, with its separators, ready to copy
};

} // namespace ciku
