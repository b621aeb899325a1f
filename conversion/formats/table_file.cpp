#include "table_file.h"

#include "text/utf8_text.h"

namespace ciku {

std::error_code TTableFormat::appendHeader(const TLibraryInfo& library, std::string&)
{
    if (library.libraryIndex == 0) {
        entriesWithUndecodableBytes_ = 0;
        leftOut_ = 0;
    }
    return decoder_.openError();
}

void TTableFormat::appendEntry(const TWordEntryView& entry, std::size_t, std::string& out)
{
    if (entry.word.empty()) {
        ++leftOut_;
        return;
    }
    std::size_t undecodable = 0;
    text_.clear();
    undecodable += decoder_.decode(entry.word, text_);
    const std::size_t start = out.size();
    appendOnOneLine(out, text_);
    if (out.size() == start) {
        ++leftOut_;
        return;
    }
    out += '\t';
    text_.clear();
    undecodable += decoder_.decode(entry.meaning, text_);
    appendOnOneLine(out, text_);
    out += '\n';
    if (undecodable > 0)
        ++entriesWithUndecodableBytes_;
}

} // namespace ciku
