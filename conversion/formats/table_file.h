// The table (SOURCE.tsv): UTF-8 without a byte-order mark, no header line,
// one line per entry with a word, "word TAB meaning", in library order. For
// Quizlet's import and for spreadsheets.
#pragma once

#include "generation_run.h"
#include "platform/platform.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace ciku {

// The name gds2emc gives the file when no target is named: SOURCE.tsv.
inline constexpr std::string_view tableSuffix = ".tsv";

// The table as a target of the generation run. A run of blanks, TABs or line
// breaks inside a field becomes one space. Counts: entries that held bytes
// that are not GBK (formatCount), entries without a word (leftOutCount).
class TTableFormat final : public TTargetFormat {
public:
    std::error_code appendHeader(const TLibraryInfo& library, std::string& out) override;
    void appendEntry(const TWordEntryView& entry, std::size_t index, std::string& out) override;
    bool holdsSeveralLibraries() const override { return true; }
    std::size_t formatCount() const override { return entriesWithUndecodableBytes_; }
    std::size_t leftOutCount() const override { return leftOut_; }

private:
    platform::TGbkDecoder decoder_;
    std::string text_;
    std::size_t entriesWithUndecodableBytes_ = 0;
    std::size_t leftOut_ = 0;
};

} // namespace ciku
