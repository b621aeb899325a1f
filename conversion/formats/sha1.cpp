/*
 * Computes SHA-1 of a whole string in one call. Full 64-byte blocks go straight to compress, which
 * updates the five-word state. The remainder is padded in a local buffer of one or two blocks. The
 * final state is written out most significant byte first as the 20-byte digest.
 */
#include "sha1.h"

#include <bit>

namespace ciku {

namespace {

using TState = std::array<std::uint32_t, 5>;

void compress(TState& state, const std::uint8_t* block)
{
    std::array<std::uint32_t, 80> w{};
    for (std::size_t i = 0; i < 16; ++i) {
        // Each 4 input bytes form one big-endian word.
        w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
               std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
    }
    // Expands the 16 input words to the 80 words that the steps consume.
    for (std::size_t i = 16; i < 80; ++i)
        w[i] = std::rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (std::size_t i = 0; i < 80; ++i) {
        std::uint32_t f = 0;
        std::uint32_t k = 0;
        // Four groups of 20 steps, each with its own function and constant.
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const std::uint32_t next = std::rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

} // namespace

std::array<std::uint8_t, 20> sha1(std::string_view bytes)
{
    TState state = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    const std::uint64_t bitLength = static_cast<std::uint64_t>(bytes.size()) * 8;

    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t left = bytes.size();
    for (; left >= 64; left -= 64, data += 64)
        compress(state, data);

    // The rest, 0x80, zeros, and the length in bits: one or two blocks.
    std::array<std::uint8_t, 128> tail{};
    for (std::size_t i = 0; i < left; ++i)
        tail[i] = data[i];
    tail[left] = 0x80;
    // Padding needs the 0x80 byte and 8 length bytes after the data. With 55 bytes left, all fit
    // in 64 (55 + 1 + 8); with 56 they do not, and a second block is used.
    const std::size_t tailSize = left < 56 ? 64 : 128;
    // The bit length goes big-endian into the last 8 bytes of the padded tail.
    for (std::size_t i = 0; i < 8; ++i)
        tail[tailSize - 1 - i] = static_cast<std::uint8_t>(bitLength >> (8 * i));
    compress(state, tail.data());
    if (tailSize == 128)
        compress(state, tail.data() + 64);

    std::array<std::uint8_t, 20> digest{};
    for (std::size_t i = 0; i < 5; ++i) {
        for (std::size_t j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<std::uint8_t>(state[i] >> (24 - 8 * j));
    }
    return digest;
}

} // namespace ciku
