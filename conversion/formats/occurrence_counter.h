// Tables of texts by their hash, in little memory: how often each text has
// come (the Anki formats' note ids) and which texts have come (the word
// list). Their size follows what they hold, never the library's size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace ciku {

// 64-bit slots found by a 64-bit hash, 0 for an empty one, with linear
// probing. The table is kept in 256 parts chosen by the hash's low 8 bits,
// each grown on its own by a quarter when three quarters full, so that the
// slots stay near what they hold and growing copies one part, never the
// whole table beside itself. A slot's top 24 bits are the top 24 bits of the
// hash that placed it (they place it again); its lower 40 bits are its
// user's, never all 0.
class THashSlots {
public:
    // The slot whose value `holds` accepts, along the probe sequence of
    // `hash`; when none does, the empty slot where the sequence ends, taken
    // for a new entry (`taken` true), which the caller fills at once. The
    // slot stays valid until the next call.
    template <typename Holds>
    std::uint64_t& find(std::uint64_t hash, Holds holds, bool& taken)
    {
        TPart& part = parts_[hash & 0xFF];
        if ((part.used + 1) * 4 > part.slots.size() * 3)
            grow(part);
        const std::size_t size = part.slots.size();
        for (std::size_t at = home(hash, size);; at = at + 1 == size ? 0 : at + 1) {
            std::uint64_t& slot = part.slots[at];
            if (slot == 0) {
                ++part.used;
                taken = true;
                return slot;
            }
            if (holds(slot)) {
                taken = false;
                return slot;
            }
        }
    }

    // The memory the slots take.
    std::size_t bytes() const;

private:
    struct TPart {
        std::vector<std::uint64_t> slots;
        std::size_t used = 0;
    };

    // Where the probing starts: the top 24 bits scaled to the part's size.
    static std::size_t home(std::uint64_t hashOrSlot, std::size_t size)
    {
        return static_cast<std::size_t>(((hashOrSlot >> 40) * size) >> 24);
    }
    static void grow(TPart& part);

    std::array<TPart, 256> parts_;
};

// Counts how often each text has come, by a 64-bit hash of it: 48 of its
// bits tell texts apart (40 kept beside a count, 8 choose the part), never
// the text. Two texts whose hashes meet on those bits count as one (for note
// ids: an occurrence number one higher, the ids still apart).
class TOccurrenceCounter {
public:
    // Which occurrence this is of the text hashed to `hash`: 1 the first time.
    // Counts stop at 2^24 - 1.
    std::uint32_t next(std::uint64_t hash);
    std::size_t bytes() const { return slots_.bytes(); }

private:
    THashSlots slots_; // each: the hash's top 40 bits above a 24-bit count
};

// The distinct texts seen, each kept once after its length, so that two
// different texts are never taken for one: a text is compared with those
// whose hash meets its own on 32 bits (24 in the slot, 8 of the part).
// Memory: each text's bytes, one for its length, and 11 to 13 bytes of slots.
class TTextSet {
public:
    // Adds `text`: true when it was not there yet.
    bool insert(std::string_view text);
    // The memory the slots and the texts take.
    std::size_t bytes() const;

private:
    std::string_view textAt(std::uint64_t slot) const;

    THashSlots slots_; // each: the hash's top 24 bits above 1 + where its text is
    // The texts in blocks of 64 KB that never move (a longer text gets a block
    // of its own), each text after its length (7 bits a byte, the last
    // byte's top bit clear), so that the memory taken is the memory used.
    // Where a text is: its block's index above 16 bits of its place there.
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t lastUsed_ = 0; // bytes taken in the last block
    std::size_t lastSize_ = 0; // the last block's size
    std::size_t blockBytes_ = 0;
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
