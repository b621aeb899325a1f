#include "occurrence_counter.h"

#include <array>
#include <bit>

namespace ciku {

namespace {

constexpr int countBits = 24;
constexpr std::uint64_t countMask = (std::uint64_t{1} << countBits) - 1;

std::uint64_t keyOf(std::uint64_t hash)
{
    const std::uint64_t key = hash & ~countMask;
    return key != 0 ? key : std::uint64_t{1} << countBits;
}

} // namespace

void TOccurrenceCounter::reserve(std::uint64_t count)
{
    // At most three quarters full, so that a search stays short.
    const std::uint64_t wanted = std::bit_ceil(count + count / 3 + 16);
    if (wanted > slots_.size())
        grow(static_cast<std::size_t>(wanted));
}

void TOccurrenceCounter::grow(std::size_t slots)
{
    std::vector<std::uint64_t> old(slots, 0);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const std::uint64_t slot : old) {
        if (slot == 0)
            continue;
        // The key's top bits place it again; they are spread as well as the low ones.
        std::size_t at = static_cast<std::size_t>(slot >> countBits) & mask;
        while (slots_[at] != 0)
            at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

std::uint32_t TOccurrenceCounter::next(std::uint64_t hash)
{
    if ((used_ + 1) * 4 > slots_.size() * 3)
        grow(slots_.empty() ? 1024 : slots_.size() * 2);
    const std::uint64_t key = keyOf(hash);
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = static_cast<std::size_t>(key >> countBits) & mask;
    for (;; at = (at + 1) & mask) {
        std::uint64_t& slot = slots_[at];
        if (slot == 0) {
            slot = key | 1;
            ++used_;
            return 1;
        }
        if ((slot & ~countMask) == key) {
            if ((slot & countMask) != countMask)
                ++slot;
            return static_cast<std::uint32_t>(slot & countMask);
        }
    }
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
    add(static_cast<std::uint64_t>(bytes.size()));
    return add(bytes);
}

TTextHash& TTextHash::add(std::uint64_t number)
{
    std::array<char, 8> bytes{};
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
