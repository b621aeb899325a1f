// The import file a library must give, worked out entry by entry straight
// from the library's bytes, the plainest way there is. The tests and the fuzz
// target hold the generation run against it.
#pragma once

#include "formats/emc_file.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace ciku::oracle {

// The text of a field: up to its first 0 byte, at most `longest` bytes, with
// leading and trailing bytes of value 0x20 or less removed.
inline std::string_view fieldText(std::string_view record, std::size_t offset, std::size_t longest)
{
    std::string_view text = record.substr(offset, longest);
    text = text.substr(0, text.find('\0'));
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
        text.remove_suffix(1);
    return text;
}

inline void appendLine(std::string& out, std::string_view text)
{
    for (const char byte : text) {
        if (byte == '\n')
            out += '\r';
        out += byte;
    }
    out += "\r\n";
}

// The import file for the library `bytes`.
inline std::string importFileFor(std::string_view bytes, std::size_t* entryCount = nullptr)
{
    std::string out = importFileHeader();
    std::size_t entries = 0;
    for (std::size_t at = libraryHeaderSize; at + libraryRecordSize <= bytes.size(); at += libraryRecordSize) {
        const std::string_view record = bytes.substr(at, libraryRecordSize);
        appendLine(out, fieldText(record, 0, longestWord));
        appendLine(out, fieldText(record, 60, longestMeaning));
        out += "\r\n";
        ++entries;
    }
    if (entryCount)
        *entryCount = entries;
    return out;
}

} // namespace ciku::oracle
