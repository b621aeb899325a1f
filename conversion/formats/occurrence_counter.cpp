/*
 * Implements the tables declared beside it. THashSlots keeps 256 parts of linearly probed 64-bit
 * slots, each grown alone. TOccurrenceCounter stores a 24-bit count under the hash's top 40 bits
 * in each slot. TTextSet stores the hash's top 24 bits above a 1-based place of the text, in
 * append-only blocks. TTextHash folds bytes one at a time, and value() mixes the result before
 * use.
 */
#include "occurrence_counter.h"

#include <algorithm>
#include <new>
#include <string>

namespace ciku {

namespace {

// The low 24 bits of a counter slot hold the count, so countMask is 0xFFFFFF and counts stop at
// 16,777,215.
constexpr int countBits = 24;
constexpr std::uint64_t countMask = (std::uint64_t{1} << countBits) - 1;
// What the word set keeps of a text in a slot: where it is.
constexpr std::uint64_t placeMask = (std::uint64_t{1} << 40) - 1;
// A place inside a block takes 16 bits, the same 16 that insert shifts the block index past and
// textAt masks off.
constexpr std::size_t blockSize = std::size_t{1} << 16;

// The slots a part starts with: 256 parts of them take 32 KB.
constexpr std::size_t firstPartSize = 16;

// Writes the length 7 bits a byte, lowest group first, with the top bit set on every byte but the
// last: 300 (0x12C) becomes 0xAC 0x02.
void appendLength(std::string& out, std::size_t length)
{
    for (; length >= 0x80; length >>= 7)
        out += static_cast<char>((length & 0x7F) | 0x80);
    out += static_cast<char>(length);
}

} // namespace

std::size_t THashSlots::bytes() const
{
    std::size_t total = 0;
    for (const TPart& part : parts_)
        total += part.slots.capacity() * sizeof(std::uint64_t);
    return total;
}

void THashSlots::grow(TPart& part)
{
    const std::size_t size = part.slots.size();
    // An empty part starts at 16 slots, then grows by a quarter rounded down (16, 20, 25). In
    // find, the 13th entry of 16 slots triggers it, since 13 * 4 > 48.
    std::vector<std::uint64_t> old(size == 0 ? firstPartSize : size + size / 4, 0);
    old.swap(part.slots);
    const std::size_t newSize = part.slots.size();
    for (const std::uint64_t slot : old) {
        // 0 marks an empty slot, and stored slots are never 0: counts start at 1 and text places
        // are 1-based.
        if (slot == 0)
            continue;
        // A slot's top bits are its hash's, so it finds its place again alone.
        std::size_t at = home(slot, newSize);
        // Probing wraps from the last slot to the first.
        while (part.slots[at] != 0)
            at = at + 1 == newSize ? 0 : at + 1;
        part.slots[at] = slot;
    }
}

std::uint32_t TOccurrenceCounter::next(std::uint64_t hash)
{
    // Clearing the count bits leaves the top 40 bits to compare; the low 8 bits already chose the
    // part.
    const std::uint64_t key = hash & ~countMask;
    bool taken = false;
    std::uint64_t& slot = slots_.find(hash, [&](std::uint64_t held) { return (held & ~countMask) == key; }, taken);
    // A new slot starts at count 1; an existing one adds one unless all 24 count bits are set.
    if (taken)
        slot = key | 1;
    else if ((slot & countMask) != countMask)
        ++slot;
    return static_cast<std::uint32_t>(slot & countMask);
}

bool TTextSet::insert(std::string_view text)
{
    const std::uint64_t hash = TTextHash().add(text).value();
    bool taken = false;
    std::uint64_t& slot = slots_.find(
        hash, [&](std::uint64_t held) { return (held >> 40) == (hash >> 40) && textAt(held) == text; }, taken);
    if (!taken)
        return false;
    std::string length;
    appendLength(length, text.size());
    const std::size_t size = length.size() + text.size();
    // A new block starts when none exists or the length bytes and text do not fit in what is left.
    // A text longer than 64 KB gets a block of exactly its size.
    if (blocks_.empty() || lastUsed_ + size > lastSize_) {
        // Past 2^24 blocks (a terabyte) a place no longer fits in a slot.
        if (blocks_.size() >= (std::size_t{1} << 24) - 1)
            throw std::bad_alloc();
        lastSize_ = std::max(blockSize, size);
        // new[] without (): left uninitialised, as only written bytes are read.
        blocks_.push_back(std::unique_ptr<char[]>(new char[lastSize_]));
        blockBytes_ += lastSize_;
        lastUsed_ = 0;
    }
    // Block index above offset, plus 1 so the place is never 0. For example, block 2 at offset 100
    // gives 131173.
    const std::uint64_t place = (std::uint64_t{blocks_.size() - 1} << 16 | lastUsed_) + 1;
    char* at = blocks_.back().get() + lastUsed_;
    std::copy(length.begin(), length.end(), at);
    std::copy(text.begin(), text.end(), at + length.size());
    lastUsed_ += size;
    // The place takes at most 24 + 16 = 40 bits, under the hash's top 24.
    slot = (hash & ~placeMask) | place;
    return true;
}

std::string_view TTextSet::textAt(std::uint64_t slot) const
{
    const std::uint64_t place = (slot & placeMask) - 1;
    const char* at = blocks_[static_cast<std::size_t>(place >> 16)].get() + (place & 0xFFFF);
    std::size_t length = 0;
    // Undoes appendLength, 7 bits per byte, stopping at the first byte below 0x80.
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*at++);
        length |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if (byte < 0x80)
            break;
    }
    return std::string_view(at, length);
}

std::size_t TTextSet::bytes() const
{
    return slots_.bytes() + blockBytes_ + blocks_.capacity() * sizeof(blocks_.front());
}

TTextHash& TTextHash::add(std::string_view bytes)
{
    for (const char byte : bytes) {
        state_ ^= static_cast<unsigned char>(byte);
        state_ *= 0x100000001B3u;
    }
    return *this;
}

TTextHash& TTextHash::addField(std::string_view bytes)
{
    // The length goes first as 8 bytes, so ("ab", "c") and ("a", "bc") hash differently.
    add(static_cast<std::uint64_t>(bytes.size()));
    return add(bytes);
}

TTextHash& TTextHash::add(std::uint64_t number)
{
    std::array<char, 8> bytes{};
    // Little-endian byte order, fixed whatever the platform's order.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
    return add(std::string_view(bytes.data(), bytes.size()));
}

std::uint64_t TTextHash::value() const
{
    std::uint64_t h = state_;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDu;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53u;
    h ^= h >> 33;
    return h;
}

} // namespace ciku
