/*
 * Reads a library through one open file in 64 KiB blocks, never beyond the size the file had when
 * opened. readBytes refills the block and copies bytes out of it. nextRecord hands out a record
 * straight from the block when the block holds all of it, and otherwise assembles it in recordBuf.
 * The two nextEntry forms take the trimmed word and meaning from that record. At the end,
 * checkUnchanged compares the file's version with the one taken at opening. seekEntry moves to a
 * record and empties the block.
 */
#include "gds_reader.h"

#include <algorithm>
#include <cstring>

namespace ciku {

namespace {

constexpr std::size_t titleFirstPartOffset = 12;
constexpr std::size_t titleFirstPartSize = 20;
constexpr std::size_t titleSecondPartOffset = 50;
constexpr std::size_t titleSecondPartSize = 8;

constexpr std::size_t wordOffset = 0;
// The byte after each field's longest text (byte 29 for the word, 99 for the meaning) lies inside
// the 128-byte record, so setting it to 0 stays in bounds.
constexpr std::size_t meaningOffset = 60;

// 512 records. Small enough to stay in the processor's cache and to be
// reused memory rather than pages the kernel must first supply.
constexpr std::size_t readBlockSize = std::size_t{1} << 16;

std::string_view textUpToZero(std::string_view bytes)
{
    // find gives npos when there is no 0 byte, and min turns that into the whole view.
    return bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
}

bool isTrimmed(char byte)
{
    // Every byte up to space counts as blank, control bytes included; the bytes of GBK characters
    // are all above 0x20, so they are never trimmed.
    return static_cast<unsigned char>(byte) <= 0x20;
}

// The text of the field at `field`: up to its first 0 byte, at most
// `longest` bytes (the byte after them counts as 0), trimmed.
std::string_view fieldText(const char* field, std::size_t longest)
{
    // memchr looks at no more than `longest` bytes, so a field without a 0 ends at its limit. For
    // example, a word filling all 29 bytes keeps all 29.
    const auto* zero = static_cast<const char*>(std::memchr(field, '\0', longest));
    const char* end = zero ? zero : field + longest;
    const char* start = field;
    while (start < end && isTrimmed(*start))
        ++start;
    while (end > start && isTrimmed(end[-1]))
        --end;
    return {start, static_cast<std::size_t>(end - start)};
}

// Trims the field at `offset` and writes the trimmed text back at its start,
// zero-terminated, as the record buffer keeps it.
std::string_view trimFieldInPlace(std::span<char> record, std::size_t offset, std::size_t longest)
{
    char* const start = record.data() + offset;
    const std::string_view text = fieldText(start, longest);
    // memmove is used because the trimmed text may start later within the same bytes it moves to.
    std::memmove(start, text.data(), text.size());
    // The 0 lands at offset + longest at the furthest, which is the byte nextEntry has already set
    // to 0.
    start[text.size()] = '\0';
    return {start, text.size()};
}

} // namespace

bool TGdsReader::openLibrary(const std::filesystem::path& path)
{
    // The block state is reset first, so a reused reader starts afresh even when the open fails.
    blockSize_ = 0;
    blockPosition_ = 0;
    unread_ = 0;
    ended_ = false;
    readError_.clear();
    // Opening the file and taking its version in one step fixes how many bytes will ever be read,
    // and gives the version checkUnchanged compares against.
    openError_ = platform::openRegularFile(path, file_);
    if (!openError_)
        openError_ = platform::fileVersion(file_, openedVersion_);
    if (openError_) {
        // With file_ reset, readHeader and nextRecord find no file and return nothing.
        file_.reset();
        return false;
    }
    unread_ = openedVersion_.size;
    return true;
}

std::size_t TGdsReader::readBytes(std::span<char> destination)
{
    std::size_t copied = 0;
    while (copied < destination.size()) {
        if (blockPosition_ == blockSize_) {
            // Reading stops once the size known at opening is used up or a read has failed; copied
            // then falls short of what was asked.
            if (unread_ == 0 || readError_)
                break;
            // The block is allocated on the first read only and kept for every later one.
            if (!block_)
                block_.reset(new char[readBlockSize]); // left unfilled: every read writes it first
            // The request never goes past what remains of the size at opening, so bytes added to
            // the file since then are not read.
            const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(unread_, readBlockSize));
            blockPosition_ = 0;
            readError_ = platform::readFile(file_, {block_.get(), wanted}, blockSize_);
            // Fewer bytes than the file had when opened: it was cut short meanwhile.
            if (!readError_ && blockSize_ < wanted)
                readError_ = TFileError::libraryChanged;
            // unread_ drops by what actually arrived; after a short read, readError_ stops the
            // next refill.
            unread_ -= blockSize_;
            continue;
        }
        // This copies what the block holds, up to what is still wanted. For example, 100 bytes
        // left in the block and 128 wanted gives 100 now, then a refill.
        const std::size_t count = std::min(destination.size() - copied, blockSize_ - blockPosition_);
        std::memcpy(destination.data() + copied, block_.get() + blockPosition_, count);
        copied += count;
        blockPosition_ += count;
    }
    return copied;
}

void TGdsReader::readHeader()
{
    if (!file_)
        return;
    auto& header = buffers_.headerBuf;
    const std::size_t obtained = readBytes(header);
    // Bytes past the file's end are zeroed, so a short file leaves nothing of an earlier header in
    // headerBuf.
    std::fill(header.begin() + static_cast<std::ptrdiff_t>(obtained), header.end(), '\0');
}

std::string TGdsReader::libraryTitle() const
{
    const std::string_view header(buffers_.headerBuf.data(), buffers_.headerBuf.size());
    const std::string_view firstPart = header.substr(titleFirstPartOffset, titleFirstPartSize);
    const std::string_view secondPart = header.substr(titleSecondPartOffset, titleSecondPartSize);

    const std::string_view firstText = textUpToZero(firstPart);
    std::string title(firstText);
    // The second part is added only when the first part fills all 20 bytes without a 0. For
    // example, 20 bytes followed by "abc" gives 23 bytes, while 5 bytes and then a 0 gives 5.
    if (firstText.size() == firstPart.size())
        title += textUpToZero(secondPart);
    return title;
}

void TGdsReader::checkUnchanged()
{
    // This runs once per pass through the library; seekEntry clears ended_, so the next end is
    // checked again.
    if (ended_ || !file_)
        return;
    ended_ = true;
    // An earlier read error is kept rather than replaced by the result of the change check.
    if (readError_)
        return;
    platform::TFileVersion now;
    readError_ = platform::fileVersion(file_, now);
    if (!readError_ && now.contentsMayDifferFrom(openedVersion_))
        readError_ = TFileError::libraryChanged;
}

bool TGdsReader::seekEntry(std::uint64_t index)
{
    // Records are counted from the size at opening, so an index past the last whole record is
    // refused.
    if (!file_ || index >= libraryShape(openedVersion_.size).records)
        return false;
    // For example, index 2 starts at 290 + 2 × 128 = 546.
    const std::uint64_t offset = libraryHeaderSize + index * libraryRecordSize;
    if ((readError_ = platform::seekFile(file_, offset)))
        return false;
    // unread_ now counts from the new offset, and the emptied block makes the next read refill
    // from there.
    unread_ = openedVersion_.size - offset;
    blockSize_ = 0;
    blockPosition_ = 0;
    ended_ = false;
    return true;
}

std::span<const char> TGdsReader::nextRecord()
{
    auto& record = buffers_.recordBuf;
    // A record lying whole in the block is handed out without copying; it stays valid until the
    // block is refilled.
    if (blockSize_ - blockPosition_ >= record.size()) {
        const std::span<const char> inBlock(block_.get() + blockPosition_, record.size());
        blockPosition_ += record.size();
        return inBlock;
    }
    if (!file_)
        return {};
    // A short read marks the end: a partial record at the tail is dropped, and checkUnchanged
    // decides whether that end is clean.
    if (readBytes(record) != record.size()) {
        checkUnchanged();
        return {};
    }
    return record;
}

bool TGdsReader::nextEntry(TWordEntryView& entry)
{
    const std::span<const char> record = nextRecord();
    if (record.empty())
        return false;
    // This form writes nothing, because the record may point into the block.
    entry.word = fieldText(record.data() + wordOffset, longestWord);
    entry.meaning = fieldText(record.data() + meaningOffset, longestMeaning);
    return true;
}

bool TGdsReader::nextEntry(TWordEntry& entry)
{
    auto& record = buffers_.recordBuf;
    const std::span<const char> next = nextRecord();
    if (next.empty())
        return false;
    // A record taken from the block is copied first, because its fields are trimmed in place in
    // recordBuf.
    if (next.data() != record.data())
        std::memcpy(record.data(), next.data(), record.size());
    // The byte after each field's longest text becomes 0, whatever it held.
    record[wordOffset + longestWord] = '\0';
    record[meaningOffset + longestMeaning] = '\0';
    // Assigning to std::string copies the trimmed bytes, so the entry stays valid after the next
    // read.
    entry.word = trimFieldInPlace(record, wordOffset, longestWord);
    entry.meaning = trimFieldInPlace(record, meaningOffset, longestMeaning);
    return true;
}

} // namespace ciku
