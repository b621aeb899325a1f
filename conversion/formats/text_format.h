// What the formats that write a library's text as UTF-8 share (the Anki
// text file and package, the word list, the table): the GBK decoder and the
// counts a run reports.
#pragma once

#include "generation_run.h"
#include "platform/platform.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

namespace ciku {

class TTextFormat : public TTargetFormat {
public:
    std::size_t nonGbkEntryCount() const final { return nonGbkEntries_; }
    std::size_t leftOutCount() const final { return leftOut_; }

protected:
    // For appendHeader, first: the reason when the system has no GBK
    // converter to give. The first library of a run starts the counts afresh.
    std::error_code startLibrary(const TLibraryInfo& library);
    // The library's title as UTF-8.
    std::string decodedTitle(const TLibraryInfo& library);
    // An entry's word and meaning as UTF-8, each valid until the next call of
    // the same function; decodedWord comes first for each entry. An entry
    // with bytes that are not GBK in either is counted once.
    std::string_view decodedWord(const TWordEntryView& entry);
    std::string_view decodedMeaning(const TWordEntryView& entry);
    // Counts an entry the format leaves out (one without a word).
    void leaveOut() { ++leftOut_; }

private:
    void countNonGbk(std::size_t replaced);

    platform::TGbkDecoder decoder_;
    std::string word_;
    std::string meaning_;
    bool entryCounted_ = false; // the current entry is among nonGbkEntries_
    std::size_t nonGbkEntries_ = 0;
    std::size_t leftOut_ = 0;
};

} // namespace ciku
