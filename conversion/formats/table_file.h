// The table (SOURCE.tsv): UTF-8 without a byte-order mark, no header line,
// one line per entry with a word, "word TAB meaning", in library order. For
// Quizlet's import and for spreadsheets.
#pragma once

#include "formats/text_format.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace ciku {

// The table as a target of the generation run. A run of blanks, TABs or line
// breaks inside a field becomes one space; an entry without a word is left
// out.
class TTableFormat final : public TTextFormat {
public:
    std::error_code appendHeader(const TLibraryInfo& library, std::string& out) override;
    void appendEntry(const TWordEntryView& entry, std::string& out) override;
};

} // namespace ciku
