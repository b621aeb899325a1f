// Code page 936 text shown on the terminal: each platform uses its own
// converter, and the same bytes must read the same on all of them.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace ciku {
namespace {

TEST(DecodeGbk, GivesTheSameTextOnEveryPlatform)
{
    const std::string replacement = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"plain ASCII\t~", "plain ASCII\t~"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"\xB4\xCA\xBF\xE2", "词库"},
        {"\xA1\xA1\xA3\xA8\xA3\xA9", "　（）"},
        {"\x80", "€"},
        {"\xFF", replacement},
        // A character cut off at the end, and a lead byte whose second byte is
        // not a valid one: the lead byte is marked, the next byte read anew.
        {"a\xB4", "a" + replacement},
        {"\xB4 x", replacement + " x"},
        {"\x81\x7F", replacement + "\x7F"},
        {"\xB4\xCA\xFF\xBF\xE2", "词" + replacement + "库"},
        // User-defined areas have no characters.
        {"\xAA\xA1", replacement + replacement},
        {"\xA1\x40", replacement + "@"},
        {"\xFE\x50", replacement + "P"},
    };
    for (const auto& [gbk, utf8] : cases)
        EXPECT_EQ(platform::decodeGbkToUtf8(gbk), utf8) << ::testing::PrintToString(gbk);
}

} // namespace
} // namespace ciku
