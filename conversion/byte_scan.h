// Scans of short texts eight bytes at a time. Entry texts are a few dozen
// bytes, where a library call per text costs more than the scan itself.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ciku::byte_scan {

inline constexpr std::uint64_t everyByte = 0x0101010101010101u;
inline constexpr std::uint64_t highBits = 0x8080808080808080u;

inline std::uint64_t loadGroup(const char* bytes)
{
    std::uint64_t group;
    std::memcpy(&group, bytes, sizeof group);
    return group;
}

// High bit set for each 0 byte of `group`; exact up to and including the
// lowest 0 byte, which is all the callers below look at.
inline std::uint64_t zeroBytes(std::uint64_t group)
{
    return (group - everyByte) & ~group & highBits;
}

// Length of the text at `text` up to its first 0 byte, which lies within the
// first `readable` bytes; `readable` is a multiple of 8.
inline std::size_t lengthUpToZero(const char* text, std::size_t readable)
{
    if constexpr (std::endian::native == std::endian::little) {
        for (std::size_t offset = 0; offset < readable; offset += 8) {
            if (const std::uint64_t zeros = zeroBytes(loadGroup(text + offset)))
                return offset + static_cast<std::size_t>(std::countr_zero(zeros)) / 8;
        }
        return readable;
    } else {
        return ::strnlen(text, readable);
    }
}

struct TextScan {
    std::size_t length;    // bytes before the first 0 byte
    bool holdsLineFeed;    // whether an LF lies among them
};

// lengthUpToZero, noting on the way whether the text holds an LF.
inline TextScan scanUpToZero(const char* text, std::size_t readable)
{
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t lineFeeds = everyByte * '\n';
        std::uint64_t lineFeedsSeen = 0;
        for (std::size_t offset = 0; offset < readable; offset += 8) {
            const std::uint64_t group = loadGroup(text + offset);
            const std::uint64_t zeros = zeroBytes(group);
            std::uint64_t found = zeroBytes(group ^ lineFeeds);
            if (zeros) {
                const auto zeroAt = static_cast<unsigned>(std::countr_zero(zeros));
                // Keep only LFs before the 0 byte (its high bit is bit zeroAt).
                found &= (std::uint64_t{1} << zeroAt) - 1;
                return {offset + zeroAt / 8, (lineFeedsSeen | found) != 0};
            }
            lineFeedsSeen |= found;
        }
        return {readable, lineFeedsSeen != 0};
    } else {
        const std::size_t length = ::strnlen(text, readable);
        return {length, std::memchr(text, '\n', length) != nullptr};
    }
}

} // namespace ciku::byte_scan
