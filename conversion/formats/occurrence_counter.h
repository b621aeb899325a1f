// Counts how often each text has come, in little memory: a word list or a
// package of a million entries must not hold a million words. Texts are told
// apart by a 64-bit hash, of which 40 bits are kept beside a count.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace ciku {

class TOccurrenceCounter {
public:
    // Room for `count` texts in all without growing.
    void reserve(std::uint64_t count);
    // Which occurrence this is of the text hashed to `hash`: 1 the first time.
    // Counts stop at 2^24 - 1.
    std::uint32_t next(std::uint64_t hash);

private:
    void grow(std::size_t slots);

    // Each slot: the hash's top 40 bits (never all 0) above a 24-bit count.
    std::vector<std::uint64_t> slots_;
    std::size_t used_ = 0;
};

// A 64-bit hash of bytes: FNV-1a, then a finaliser that spreads every input
// bit over the whole value. Fixed arithmetic, so every platform agrees.
class TTextHash {
public:
    TTextHash& add(std::string_view bytes);
    // A text of any length, so that two texts side by side never hash as their join.
    TTextHash& addField(std::string_view bytes);
    TTextHash& add(std::uint64_t number);
    std::uint64_t value() const;

private:
    std::uint64_t state_ = 0xCBF29CE484222325u;
};

} // namespace ciku
