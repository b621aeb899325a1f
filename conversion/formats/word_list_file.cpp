#include "word_list_file.h"

#include "text/utf8_text.h"

namespace ciku {

std::error_code TWordListFormat::appendHeader(const TLibraryInfo& library, std::string&)
{
    if (const std::error_code error = decoder_.openError())
        return error;
    if (library.libraryIndex == 0) {
        seen_ = {};
        entriesWithUndecodableBytes_ = 0;
        leftOut_ = 0;
    }
    seen_.reserve(library.recordCount);
    return {};
}

void TWordListFormat::appendEntry(const TWordEntryView& entry, std::size_t, std::string& out)
{
    if (entry.word.empty()) {
        ++leftOut_;
        return;
    }
    text_.clear();
    if (decoder_.decode(entry.word, text_) > 0)
        ++entriesWithUndecodableBytes_;
    line_.clear();
    appendOnOneLine(line_, text_);
    if (line_.empty()) {
        ++leftOut_;
        return;
    }
    // The word as written is what makes it distinct: "a  b" and "a b" are one.
    if (seen_.next(TTextHash().add(line_).value()) != 1)
        return;
    out += line_;
    out += '\n';
}

} // namespace ciku
