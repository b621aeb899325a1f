#include "word_list_file.h"

#include "text/utf8_text.h"

namespace ciku {

std::error_code TWordListFormat::appendHeader(const TLibraryInfo& library, std::string&)
{
    if (const std::error_code error = startLibrary(library))
        return error;
    if (library.libraryIndex == 0)
        seen_ = {};
    return {};
}

void TWordListFormat::appendEntry(const TWordEntryView& entry, std::string& out)
{
    if (entry.word.empty()) {
        leaveOut();
        return;
    }
    line_.clear();
    appendOnOneLine(line_, decodedWord(entry));
    if (line_.empty()) {
        leaveOut();
        return;
    }
    // The word as written is what makes it distinct: "a  b" and "a b" are one.
    if (!seen_.insert(line_))
        return;
    out += line_;
    out += '\n';
}

} // namespace ciku
