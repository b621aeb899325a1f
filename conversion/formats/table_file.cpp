/*
 * Writes each entry as one line of UTF-8 text; an entry whose word is empty, or that adds no text
 * once flattened, is counted as left out instead.
 */
#include "table_file.h"

#include "text/utf8_text.h"

namespace ciku {

std::error_code TTableFormat::appendHeader(const TLibraryInfo& library, std::string&)
{
    return startLibrary(library);
}

void TTableFormat::appendEntry(const TWordEntryView& entry, std::string& out)
{
    if (entry.word.empty()) {
        leaveOut();
        return;
    }
    const std::size_t start = out.size();
    appendOnOneLine(out, decodedWord(entry));
    // When the word adds no text, nothing has been written yet, so no line starts with a TAB.
    if (out.size() == start) {
        leaveOut();
        return;
    }
    out += '\t';
    appendOnOneLine(out, decodedMeaning(entry));
    out += '\n';
}

} // namespace ciku
