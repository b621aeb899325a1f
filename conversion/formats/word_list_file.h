// The word list (SOURCE.words.txt): UTF-8 without a byte-order mark, one
// word a line in library order, each distinct word once (across every
// library of the run), no empty lines. The Chinese trainers that take a list
// of words (墨墨 云词本, 欧路 生词本, 扇贝 批量上传) add their own meanings.
#pragma once

#include "generation_run.h"
#include "formats/occurrence_counter.h"
#include "platform/platform.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace ciku {

// The name gds2emc gives the file when no target is named: SOURCE.words.txt.
inline constexpr std::string_view wordListSuffix = ".words.txt";

// The word list as a target of the generation run. A run of blanks, TABs or
// line breaks inside a word becomes one space. Counts: entries that held
// bytes that are not GBK (formatCount), entries without a word (leftOutCount).
// Words are told apart by a 64-bit hash of their text, so that a list of
// millions costs little memory.
class TWordListFormat final : public TTargetFormat {
public:
    std::error_code appendHeader(const TLibraryInfo& library, std::string& out) override;
    void appendEntry(const TWordEntryView& entry, std::size_t index, std::string& out) override;
    bool holdsSeveralLibraries() const override { return true; }
    std::size_t formatCount() const override { return entriesWithUndecodableBytes_; }
    std::size_t leftOutCount() const override { return leftOut_; }

private:
    platform::TGbkDecoder decoder_;
    TOccurrenceCounter seen_;
    std::string text_;
    std::string line_;
    std::size_t entriesWithUndecodableBytes_ = 0;
    std::size_t leftOut_ = 0;
};

} // namespace ciku
