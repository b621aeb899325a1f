// The web's GBK table against this platform's own decoder (the C library's
// converter on Linux, code page 936 under Wine): every byte and every pair of
// bytes decodes to the same text with the same count of U+FFFD.
#include "platform/gbk_table.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace ciku {
namespace {

struct TDecoded {
    std::string text;
    std::size_t replaced = 0;
};

TDecoded byPlatform(platform::TGbkDecoder& decoder, std::string_view gbk)
{
    TDecoded decoded;
    decoded.replaced = decoder.decode(gbk, decoded.text);
    return decoded;
}

TDecoded byTable(std::string_view gbk)
{
    TDecoded decoded;
    decoded.replaced = platform::decodeGbkByTable(gbk, decoded.text);
    return decoded;
}

TEST(GbkTable, DecodesEveryByteAndPairAsThePlatformDoes)
{
    platform::TGbkDecoder decoder;
    ASSERT_FALSE(decoder.openError()) << decoder.openError().message();
    int differences = 0;
    const auto compare = [&](const std::string& gbk) {
        const TDecoded expected = byPlatform(decoder, gbk);
        const TDecoded actual = byTable(gbk);
        if (actual.text != expected.text || actual.replaced != expected.replaced) {
            if (++differences <= 20)
                ADD_FAILURE() << ::testing::PrintToString(gbk) << ": table " << ::testing::PrintToString(actual.text)
                              << ", platform " << ::testing::PrintToString(expected.text);
        }
    };
    for (int first = 0; first < 0x100; ++first) {
        compare(std::string(1, static_cast<char>(first)));
        for (int second = 0; second < 0x100; ++second)
            compare({static_cast<char>(first), static_cast<char>(second)});
    }
    EXPECT_EQ(differences, 0);
}

TEST(GbkTable, DecodesALongRunOfMixedBytesAsThePlatformDoes)
{
    // Every pair after another, so that each character's end is found by
    // the decoding before it: a lead byte marked, its second byte read anew.
    std::string gbk;
    for (int first = 0x7E; first < 0x100; ++first) {
        for (int second = 0x3F; second < 0x100; second += 7)
            gbk += {static_cast<char>(first), static_cast<char>(second)};
        gbk += static_cast<char>(first);
    }
    platform::TGbkDecoder decoder;
    const TDecoded expected = byPlatform(decoder, gbk);
    const TDecoded actual = byTable(gbk);
    EXPECT_EQ(actual.replaced, expected.replaced);
    EXPECT_TRUE(actual.text == expected.text);
}

} // namespace
} // namespace ciku
