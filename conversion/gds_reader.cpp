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
constexpr std::size_t wordTerminator = wordOffset + longestWord;
constexpr std::size_t meaningOffset = 60;
constexpr std::size_t meaningTerminator = meaningOffset + longestMeaning;

constexpr std::size_t readBlockSize = 1 << 18;

bool isTrimmedByte(char byte)
{
    return static_cast<unsigned char>(byte) <= 0x20;
}

std::string_view textUpToZero(std::string_view bytes)
{
    return bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
}

struct TTrimmedField {
    std::string_view text;
    bool holdsLineFeed; // may also be set for an LF that trimming removed
};

// The trimmed text of the field at `offset`, found without writing: the byte
// at `terminator` counts as 0 whatever it holds.
TTrimmedField trimField(std::span<const char> record, std::size_t offset, std::size_t terminator)
{
    const char* const start = record.data() + offset;
    const std::size_t limit = terminator - offset;
    const byte_scan::TTextScan scan = byte_scan::scanUpToZero(start, (limit + 8) / 8 * 8);
    const char* first = start;
    const char* last = start + std::min(scan.length, limit);
    while (first < last && isTrimmedByte(*first))
        ++first;
    while (last > first && isTrimmedByte(last[-1]))
        --last;
    return {{first, static_cast<std::size_t>(last - first)}, scan.holdsLineFeed};
}

// Trims the field at `offset` and writes the trimmed text back at its start,
// zero-terminated, as the record buffer keeps it.
std::string_view trimFieldInPlace(std::span<char> record, std::size_t offset, std::size_t terminator)
{
    record[terminator] = '\0';
    const std::string_view trimmed = trimField(record, offset, terminator).text;
    char* const start = record.data() + offset;
    if (trimmed.data() != start)
        std::memmove(start, trimmed.data(), trimmed.size());
    start[trimmed.size()] = '\0';
    return {start, trimmed.size()};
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

bool TGdsReader::nextEntry(TWordEntryView& entry)
{
    const std::span<const char> record = nextRecord();
    if (record.empty())
        return false;
    const TTrimmedField word = trimField(record, wordOffset, wordTerminator);
    const TTrimmedField meaning = trimField(record, meaningOffset, meaningTerminator);
    entry.word = word.text;
    entry.meaning = meaning.text;
    entry.record = record;
    entry.mayHoldLineFeed = word.holdsLineFeed || meaning.holdsLineFeed;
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
    entry.word = trimFieldInPlace(record, wordOffset, wordTerminator);
    entry.meaning = trimFieldInPlace(record, meaningOffset, meaningTerminator);
    return true;
}

} // namespace ciku
