/*
 * Decodes GBK by lookup in the generated tables. ASCII bytes pass through unchanged, and a valid
 * lead byte with its second byte becomes one character from the pair table. Any other high byte is
 * looked up alone, or marked U+FFFD when it is no character.
 */
#include "platform/gbk_table.h"

#include "platform/platform_internal.h"
#include "text/utf8_text.h"

#include <cstdint>

namespace ciku::platform {

namespace {

#include "gbk_table.inc"

char16_t pairCharacter(unsigned char lead, unsigned char second)
{
    if (lead < 0x81 || lead > 0xFE || second < 0x40 || second > 0xFE)
        return 0;
    // Each row holds 191 entries, one per second byte from 0x40 to 0xFE. For example, lead 0x82
    // with second 0x41 gives index 1*191+1 = 192; a zero entry means no character.
    return gbkPairs[(lead - 0x81) * 191 + (second - 0x40)];
}

} // namespace

std::size_t decodeGbkByTable(std::string_view gbk, std::string& utf8)
{
    std::size_t replaced = 0;
    for (std::size_t at = 0; at < gbk.size();) {
        const auto byte = static_cast<unsigned char>(gbk[at]);
        if (byte < 0x80) {
            utf8 += gbk[at++];
            continue;
        }
        if (at + 1 < gbk.size()) {
            if (const char16_t pair = pairCharacter(byte, static_cast<unsigned char>(gbk[at + 1]))) {
                appendUtf8(utf8, pair);
                at += 2;
                continue;
            }
        }
        // A pair that does not decode consumes only its first byte, so the second byte is read
        // anew as the start of the next character.
        if (const char16_t single = gbkSingleBytes[byte - 0x80]) {
            appendUtf8(utf8, single);
        } else {
            utf8 += replacementCharacter;
            ++replaced;
        }
        ++at;
    }
    return replaced;
}

} // namespace ciku::platform
