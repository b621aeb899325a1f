// Scans of a record's short texts, eight or sixteen bytes at a time. Entry
// texts are a few dozen bytes, where a library call per text costs more than
// the scan itself, and the scans run twice per entry.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Where a field's text lies: up to its first 0 byte (at most `limit`
// bytes), without leading and trailing bytes of value 0x20 or less.
struct TFieldText {
    std::uint32_t offset; // of the first kept byte
    std::uint32_t length;
    bool mayHoldLineFeed; // false when no LF lies among the kept bytes
};

// How many bytes from a field's start trimmedField reads.
constexpr std::size_t readableFor(std::size_t limit)
{
    return (limit + 16) / 16 * 16;
}

// Any byte order and processor, eight bytes at a time.
inline TFieldText trimmedFieldPortably(const char* field, std::size_t limit)
{
    const TTextScan scan = scanUpToZero(field, (limit + 8) / 8 * 8);
    std::size_t first = 0;
    std::size_t last = std::min(scan.length, limit);
    while (first < last && static_cast<unsigned char>(field[first]) <= 0x20)
        ++first;
    while (last > first && static_cast<unsigned char>(field[last - 1]) <= 0x20)
        --last;
    return {static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last - first), scan.holdsLineFeed};
}

// The text of the field at `field`, whose first readableFor(limit) bytes may
// be read; `limit` is below 64.
inline TFieldText trimmedField(const char* field, std::size_t limit)
{
#if defined(__SSE2__)
    // Sixteen bytes at a time, each comparison giving one bit per byte.
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i lineFeed = _mm_set1_epi8('\n');
    std::uint64_t zeros = 0;
    std::uint64_t blanks = 0;
    __m128i lineFeeds = _mm_setzero_si128();
    for (unsigned at = 0; at <= limit; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(field + at));
        const auto bitsOf = [](__m128i matches) {
            return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(matches)));
        };
        zeros |= bitsOf(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())) << at;
        // An unsigned byte is at most 0x20 when the smaller of it and 0x20 is itself.
        blanks |= bitsOf(_mm_cmpeq_epi8(_mm_min_epu8(bytes, space), bytes)) << at;
        // LF bytes are rare: whether any lies among the bytes read is enough.
        lineFeeds = _mm_or_si128(lineFeeds, _mm_cmpeq_epi8(bytes, lineFeed));
    }
    const auto length = static_cast<unsigned>(std::countr_zero(zeros | (std::uint64_t{1} << limit)));
    const std::uint64_t kept = ~blanks & ((std::uint64_t{1} << length) - 1);
    if (kept == 0)
        return {0, 0, false};
    const auto first = static_cast<unsigned>(std::countr_zero(kept));
    const auto last = static_cast<unsigned>(63 - std::countl_zero(kept));
    return {first, last - first + 1, _mm_movemask_epi8(lineFeeds) != 0};
#else
    return trimmedFieldPortably(field, limit);
#endif
}

} // namespace ciku::byte_scan
