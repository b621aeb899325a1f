// The word list (SOURCE.words.txt): UTF-8 without a byte-order mark, one
// word a line in library order, each distinct word once (across every
// library of the run), no empty lines. The Chinese trainers that take a list
// of words (墨墨 云词本, 欧路 生词本, 扇贝 批量上传) add their own meanings.
#pragma once

#include "formats/occurrence_counter.h"
#include "formats/text_format.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace ciku {

// The word list as a target of the generation run. A run of blanks, TABs or
// line breaks inside a word becomes one space; an entry without a word is
// left out. Each distinct word is kept once, to tell the next ones apart:
// its bytes, one more and 11 to 13 bytes of table (TTextSet).
class TWordListFormat final : public TTextFormat {
public:
    std::error_code appendHeader(const TLibraryInfo& library, std::string& out) override;
    void appendEntry(const TWordEntryView& entry, std::string& out) override;
    // The memory the words kept take.
    std::size_t tableBytes() const { return seen_.bytes(); }

private:
    TTextSet seen_;
    std::string line_;
};

} // namespace ciku
