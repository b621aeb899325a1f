#include "anki_text_file.h"

namespace ciku {

namespace {

// Anki's reader is a CSV reader with TAB as separator and '"' as quote. It
// ends a record at CR, LF or CR LF outside quotes, and skips a record whose
// first byte is '#' as a comment.
bool needsQuotes(std::string_view field)
{
    if (field.starts_with('#'))
        return true;
    for (const char c : field) {
        if (c == '\t' || c == '"' || c == '\r' || c == '\n')
            return true;
    }
    return false;
}

// Quotes the field that takes up `out` from `start` on, if it needs quotes.
void quoteIfNeeded(std::string& out, std::size_t start)
{
    if (!needsQuotes(std::string_view(out).substr(start)))
        return;
    const std::string field = out.substr(start);
    out.resize(start);
    out += '"';
    for (const char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace

std::string ankiFileHeader()
{
    std::string header = "\xEF\xBB\xBF";
    header += "#separator:tab\n";
    header += "#html:true\n";
    header += "#deck column:" + std::to_string(ankiDeckColumn) + "\n";
    header += "#guid column:" + std::to_string(ankiGuidColumn) + "\n";
    return header;
}

void appendAnkiNoteField(std::string& out, std::string_view utf8Text)
{
    const std::size_t start = out.size();
    appendAnkiHtml(out, utf8Text);
    quoteIfNeeded(out, start);
}

void appendAnkiPlainField(std::string& out, std::string_view utf8Text)
{
    const std::size_t start = out.size();
    out += utf8Text;
    quoteIfNeeded(out, start);
}

std::error_code TAnkiTextFormat::appendHeader(const TLibraryInfo& library, std::string& out)
{
    if (const std::error_code error = startLibrary(library))
        return error;
    if (library.libraryIndex == 0) {
        ids_ = {};
        out += ankiFileHeader();
    }
    deckName_ = ankiDeckName(decodedTitle(library), library.sourcePath);
    deckField_ = '\t';
    appendAnkiPlainField(deckField_, deckName_);
    deckField_ += '\t';
    return {};
}

void TAnkiTextFormat::appendEntry(const TWordEntryView& entry, std::string& out)
{
    // Anki refuses a note whose first field is empty, one line at a time.
    if (entry.word.empty()) {
        leaveOut();
        return;
    }
    appendAnkiNoteField(out, decodedWord(entry));
    out += '\t';
    appendAnkiNoteField(out, decodedMeaning(entry));
    out += deckField_;
    out += ids_.guidFor(deckName_, entry.word);
    out += '\n';
}

} // namespace ciku
