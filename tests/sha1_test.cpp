// SHA-1, which gives the Anki package its checksums, against known digests.
#include "formats/sha1.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace ciku {
namespace {

std::string hex(const std::array<std::uint8_t, 20>& digest)
{
    std::string text;
    for (const std::uint8_t byte : digest) {
        text += "0123456789abcdef"[byte >> 4];
        text += "0123456789abcdef"[byte & 0xF];
    }
    return text;
}

TEST(Sha1, GivesTheStandardsKnownDigests)
{
    EXPECT_EQ(hex(sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(hex(sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // 56 bytes: the length no longer fits the first padded block.
    EXPECT_EQ(hex(sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(hex(sha1(std::string(1'000'000, 'a'))), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    // The digits Anki takes for the checksum of "abandon" (from Python's hashlib).
    EXPECT_EQ(hex(sha1("abandon")).substr(0, 8), "f930859e");
}

} // namespace
} // namespace ciku
