// The Anki text file: one note per library entry, in the form Anki's
// "File > Import" reads: UTF-8 with a byte-order mark, "#key:value" header
// lines, then one line of tab-separated columns per note. Anki reads headers
// after the mark from 2.1.58 on (2.1.54 to 2.1.57 only without a mark).
#pragma once

#include "formats/anki_notes.h"
#include "generation_run.h"
#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace ciku {

// The name gds2emc gives the file when no target is named: SOURCE.anki.txt.
inline constexpr std::string_view ankiFileSuffix = ".anki.txt";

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
// libraries, a deck each. Its count (formatCount) is the number of entries
// that held bytes that are not GBK, each of which became U+FFFD.
class TAnkiFileFormat final : public TTargetFormat {
public:
    // Fails when the system has no GBK converter to give.
    std::error_code appendHeader(const TLibraryInfo& library, std::string& out) override;
    void appendEntry(const TWordEntryView& entry, std::size_t index, std::string& out) override;
    bool holdsSeveralLibraries() const override { return true; }
    std::size_t formatCount() const override { return entriesWithUndecodableBytes_; }

private:
    platform::TGbkDecoder decoder_;
    TAnkiNoteIds ids_;
    std::string deckName_;
    std::string deckField_; // the deck column, with its separators, ready to copy
    std::string text_;
    std::size_t entriesWithUndecodableBytes_ = 0;
};

} // namespace ciku
