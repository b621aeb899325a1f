#include "gds_reader.h"

#include "byte_scan.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace ciku {

namespace {

constexpr std::size_t titleFirstPartOffset = 12;
constexpr std::size_t titleFirstPartSize = 20;
constexpr std::size_t titleSecondPartOffset = 50;
constexpr std::size_t titleSecondPartSize = 8;

constexpr std::size_t wordOffset = 0;
constexpr std::size_t meaningOffset = 60;

constexpr std::size_t readBlockSize = 1 << 18;

std::string_view textUpToZero(std::string_view bytes)
{
    return bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
}

// The scans read a little past each field, still within the record.
static_assert(wordOffset + byte_scan::readableFor(longestWord) <= libraryRecordSize &&
              meaningOffset + byte_scan::readableFor(longestMeaning) <= libraryRecordSize);

// Trims the field at `offset` and writes the trimmed text back at its start,
// zero-terminated, as the record buffer keeps it. The byte after the field's
// longest text becomes 0, whatever it held.
std::string_view trimFieldInPlace(std::span<char> record, std::size_t offset, std::size_t longest)
{
    char* const start = record.data() + offset;
    start[longest] = '\0';
    const byte_scan::TFieldText field = byte_scan::trimmedField(start, longest);
    std::memmove(start, start + field.offset, field.length);
    start[field.length] = '\0';
    return {start, field.length};
}

} // namespace

bool TGdsReader::openLibrary(const std::filesystem::path& path)
{
    block_.reset();
    blockSize_ = 0;
    blockPosition_ = 0;
    fileEnded_ = false;
    readError_.clear();
    openError_ = platform::openRegularFile(path, file_);
    return !openError_;
}

std::size_t TGdsReader::readBytes(std::span<char> destination)
{
    std::size_t copied = 0;
    while (copied < destination.size()) {
        if (blockPosition_ == blockSize_) {
            if (fileEnded_)
                break;
            if (!block_)
                block_ = platform::allocateTransferMemory(readBlockSize);
            blockPosition_ = 0;
            readError_ = platform::readFile(file_, {block_.get(), readBlockSize}, blockSize_);
            fileEnded_ = blockSize_ < readBlockSize || readError_;
            continue;
        }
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
    std::fill(header.begin() + static_cast<std::ptrdiff_t>(obtained), header.end(), '\0');
}

std::string TGdsReader::libraryTitle() const
{
    const std::string_view header(buffers_.headerBuf.data(), buffers_.headerBuf.size());
    const std::string_view firstPart = header.substr(titleFirstPartOffset, titleFirstPartSize);
    const std::string_view secondPart = header.substr(titleSecondPartOffset, titleSecondPartSize);

    const std::string_view firstText = textUpToZero(firstPart);
    std::string title(firstText);
    if (firstText.size() == firstPart.size())
        title += textUpToZero(secondPart);
    return title;
}

std::span<const char> TGdsReader::nextRecord()
{
    auto& record = buffers_.recordBuf;
    if (blockSize_ - blockPosition_ >= record.size()) {
        const std::span<const char> inBlock(block_.get() + blockPosition_, record.size());
        blockPosition_ += record.size();
        return inBlock;
    }
    if (!file_ || readBytes(record) != record.size())
        return {};
    return record;
}

void readEntryInPlace(std::span<const char> record, TWordEntryView& entry)
{
    const char* const bytes = record.data();
    const byte_scan::TFieldText word = byte_scan::trimmedField(bytes + wordOffset, longestWord);
    const byte_scan::TFieldText meaning = byte_scan::trimmedField(bytes + meaningOffset, longestMeaning);
    // Member by member: whole views built first and copied over would go
    // through memory in pieces of a size the processor cannot pass on directly.
    entry.word = {bytes + wordOffset + word.offset, word.length};
    entry.meaning = {bytes + meaningOffset + meaning.offset, meaning.length};
    entry.record = record;
    entry.mayHoldLineFeed = word.mayHoldLineFeed || meaning.mayHoldLineFeed;
}

bool TGdsReader::nextEntry(TWordEntryView& entry)
{
    const std::span<const char> record = nextRecord();
    if (record.empty())
        return false;
    readEntryInPlace(record, entry);
    return true;
}

bool TGdsReader::nextEntry(TWordEntry& entry)
{
    auto& record = buffers_.recordBuf;
    const std::span<const char> next = nextRecord();
    if (next.empty())
        return false;
    if (next.data() != record.data())
        std::memcpy(record.data(), next.data(), record.size());
    entry.word = trimFieldInPlace(record, wordOffset, longestWord);
    entry.meaning = trimFieldInPlace(record, meaningOffset, longestMeaning);
    return true;
}

} // namespace ciku
