#include "anki_text_file.h"

#include "platform/platform.h"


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

std::error_code TAnkiFileFormat::appendHeader(const TLibraryInfo& library, std::string& out)
{
    if (const std::error_code error = decoder_.openError())
        return error;
    if (library.libraryIndex == 0) {
        ids_ = {};
        entriesWithUndecodableBytes_ = 0;
        out += ankiFileHeader();
    }
    std::string title;
    decoder_.decode(library.title, title);
    deckName_ = ankiDeckName(title, library.sourcePath);
    deckField_ = '\t';
    appendAnkiPlainField(deckField_, deckName_);
    deckField_ += '\t';
    ids_.reserve(library.recordCount);
    return {};
}

void TAnkiFileFormat::appendEntry(const TWordEntryView& entry, std::size_t, std::string& out)
{
    std::size_t undecodable = 0;
    text_.clear();
    undecodable += decoder_.decode(entry.word, text_);
    appendAnkiNoteField(out, text_);
    out += '\t';
    text_.clear();
    undecodable += decoder_.decode(entry.meaning, text_);
    appendAnkiNoteField(out, text_);
    out += deckField_;
    out += ids_.guidFor(deckName_, entry.word);
    out += '\n';
    if (undecodable > 0)
        ++entriesWithUndecodableBytes_;
}

} // namespace ciku
