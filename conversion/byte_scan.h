// Scans of short texts eight bytes at a time. Entry texts are a few dozen
// bytes, where a library call per text costs more than the scan itself.
#pragma once

#include <algorithm>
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
// lowest 0 byte, which is all the caller below looks at.
inline std::uint64_t zeroBytes(std::uint64_t group)
{
    return (group - everyByte) & ~group & highBits;
}

struct TTextScan {
    std::size_t length;    // bytes before the first 0 byte
    bool holdsLineFeed;    // whether an LF lies among them
};

// Finds the first 0 byte, which lies within the first `readable` bytes
// (a multiple of 8), noting on the way whether an LF comes before it.
inline TTextScan scanUpToZero(const char* text, std::size_t readable)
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
        const char* const end = std::find(text, text + readable, '\0');
        return {static_cast<std::size_t>(end - text), std::find(text, end, '\n') != end};
    }
}

} // namespace ciku::byte_scan
