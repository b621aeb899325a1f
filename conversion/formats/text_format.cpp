/*
 * Decodes GBK text into member buffers that are reused from entry to entry, and keeps the run's
 * counts of left-out entries and of entries with bytes that are not GBK.
 */
#include "text_format.h"

namespace ciku {

std::error_code TTextFormat::startLibrary(const TLibraryInfo& library)
{
    if (const std::error_code error = decoder_.openError())
        return error;
    // The counts run across all the libraries of one run and restart only at the first library.
    if (library.libraryIndex == 0) {
        nonGbkEntries_ = 0;
        leftOut_ = 0;
    }
    return {};
}

std::string TTextFormat::decodedTitle(const TLibraryInfo& library)
{
    std::string title;
    decoder_.decode(library.title, title);
    return title;
}

std::string_view TTextFormat::decodedWord(const TWordEntryView& entry)
{
    // Clearing this here lets decodedMeaning add to the same entry without counting it twice.
    entryCounted_ = false;
    word_.clear();
    countNonGbk(decoder_.decode(entry.word, word_));
    return word_;
}

std::string_view TTextFormat::decodedMeaning(const TWordEntryView& entry)
{
    meaning_.clear();
    countNonGbk(decoder_.decode(entry.meaning, meaning_));
    return meaning_;
}

void TTextFormat::countNonGbk(std::size_t replaced)
{
    // An entry with 2 such bytes in its word and 1 in its meaning adds 1, not 2.
    if (replaced > 0 && !entryCounted_) {
        ++nonGbkEntries_;
        entryCounted_ = true;
    }
}

} // namespace ciku
