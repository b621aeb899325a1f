#include "gds_reader.h"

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
constexpr std::size_t wordTerminator = 29;
constexpr std::size_t meaningOffset = 60;
constexpr std::size_t meaningTerminator = 99;

// Larger than stdio's default so a big library is read in few system calls.
constexpr std::size_t readBufferSize = 1 << 18;

bool isTrimmedByte(char byte)
{
    return static_cast<unsigned char>(byte) <= 0x20;
}

std::string_view textUpToZero(std::string_view bytes)
{
    return bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
}

// Trims the zero-terminated text at `offset` in place and returns it.
std::string_view trimFieldInPlace(std::span<char> record, std::size_t offset, std::size_t terminator)
{
    record[terminator] = '\0';
    const std::string_view field(record.data() + offset, terminator - offset);
    const std::string_view trimmed = trimText(textUpToZero(field));
    char* const start = record.data() + offset;
    std::memmove(start, trimmed.data(), trimmed.size());
    start[trimmed.size()] = '\0';
    return {start, trimmed.size()};
}

} // namespace

std::string_view trimText(std::string_view text)
{
    const auto first = std::find_if_not(text.begin(), text.end(), isTrimmedByte);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isTrimmedByte).base();
    if (first >= last)
        return text.substr(0, 0);
    return text.substr(static_cast<std::size_t>(first - text.begin()),
                       static_cast<std::size_t>(last - first));
}

bool TGdsReader::openLibrary(const std::filesystem::path& path)
{
    file_ = platform::openForReading(path, openError_);
    if (file_)
        std::setvbuf(file_.get(), nullptr, _IOFBF, readBufferSize);
    return static_cast<bool>(file_);
}

void TGdsReader::readHeader()
{
    if (!file_)
        return;
    auto& header = buffers_.headerBuf;
    const std::size_t obtained = std::fread(header.data(), 1, header.size(), file_.get());
    if (std::ferror(file_.get()))
        readError_ = platform::lastFileError();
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

bool TGdsReader::nextEntry(TWordEntry& entry)
{
    auto& record = buffers_.recordBuf;
    if (!file_ || std::fread(record.data(), 1, record.size(), file_.get()) != record.size()) {
        if (file_ && std::ferror(file_.get()))
            readError_ = platform::lastFileError();
        return false;
    }

    entry.word = trimFieldInPlace(record, wordOffset, wordTerminator);
    entry.meaning = trimFieldInPlace(record, meaningOffset, meaningTerminator);
    return true;
}

} // namespace ciku
