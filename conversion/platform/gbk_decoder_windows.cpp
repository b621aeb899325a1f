#include "platform/platform_internal.h"
#include "text/utf8_text.h"

#include <windows.h>

#include <algorithm>
#include <optional>

namespace ciku::platform {

namespace {

constexpr UINT gbkCodePage = 936;

bool isPrivateUse(wchar_t character)
{
    return character >= 0xE000 && character <= 0xF8FF;
}

// Decodes `bytes` from code page 936; nothing when any byte does not decode.
// Windows maps the user-defined areas to private-use characters that no font
// shows; they count as undecodable here, as in the C library's converter on
// other systems, so that the same bytes read the same everywhere.
std::optional<std::wstring> decodeStrictly(std::string_view bytes)
{
    const int size = static_cast<int>(bytes.size());
    const int wideSize = MultiByteToWideChar(gbkCodePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (wideSize <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
    MultiByteToWideChar(gbkCodePage, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), wideSize);
    if (std::any_of(wide.begin(), wide.end(), isPrivateUse))
        return std::nullopt;
    return wide;
}

// Code page 936 gives characters of the Basic Multilingual Plane only.
void appendWide(std::string& utf8, std::wstring_view wide)
{
    for (const wchar_t character : wide)
        appendUtf8(utf8, static_cast<char32_t>(character));
}

} // namespace

struct TGbkDecoder::TState {};

TGbkDecoder::TGbkDecoder() = default;
TGbkDecoder::~TGbkDecoder() = default;

std::size_t TGbkDecoder::decode(std::string_view gbk, std::string& utf8)
{
    if (gbk.empty())
        return 0;
    if (const std::optional<std::wstring> wide = decodeStrictly(gbk)) {
        appendWide(utf8, *wide);
        return 0;
    }
    // Some bytes do not decode: go character by character, marking each byte
    // that does not start a valid character and going on after it.
    std::size_t replaced = 0;
    while (!gbk.empty()) {
        const bool lead = gbk.size() >= 2 && IsDBCSLeadByteEx(gbkCodePage, static_cast<BYTE>(gbk[0]));
        const std::size_t length = lead ? 2 : 1;
        if (const std::optional<std::wstring> wide = decodeStrictly(gbk.substr(0, length))) {
            appendWide(utf8, *wide);
            gbk.remove_prefix(length);
        } else {
            utf8 += replacementCharacter;
            ++replaced;
            gbk.remove_prefix(1);
        }
    }
    return replaced;
}

} // namespace ciku::platform
