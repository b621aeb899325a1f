#include "emc_file.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace ciku {

namespace fs = std::filesystem;

namespace {

// The comment box: seven lines of exactly 51 GBK bytes each, so that the
// closing marks line up in a fixed-width font.
constexpr std::array<std::string_view, 7> commentBox = {
    "<rem:********************************************/>",
    // <rem:       Brastovane词库输入格式使用说明       />
    "<rem:       Brastovane\xB4\xCA\xBF\xE2\xCA\xE4\xC8\xEB\xB8\xF1\xCA\xBD\xCA\xB9\xD3\xC3\xCB\xB5"
    "\xC3\xF7       />",
    // <rem: 本文件的格式为：由一行英语单词、一行用户自 />
    "<rem: \xB1\xBE\xCE\xC4\xBC\xFE\xB5\xC4\xB8\xF1\xCA\xBD\xCE\xAA\xA3\xBA\xD3\xC9\xD2\xBB\xD0\xD0"
    "\xD3\xA2\xD3\xEF\xB5\xA5\xB4\xCA\xA1\xA2\xD2\xBB\xD0\xD0\xD3\xC3\xBB\xA7\xD7\xD4 />",
    // <rem: 己定义的含义与一行空行组成。请采用添加方式 />
    "<rem: \xBC\xBA\xB6\xA8\xD2\xE5\xB5\xC4\xBA\xAC\xD2\xE5\xD3\xEB\xD2\xBB\xD0\xD0\xBF\xD5\xD0\xD0"
    "\xD7\xE9\xB3\xC9\xA1\xA3\xC7\xEB\xB2\xC9\xD3\xC3\xCC\xED\xBC\xD3\xB7\xBD\xCA\xBD />",
    // <rem: 导入本文件，导入的时候，如果您的目标子库中 />
    "<rem: \xB5\xBC\xC8\xEB\xB1\xBE\xCE\xC4\xBC\xFE\xA3\xAC\xB5\xBC\xC8\xEB\xB5\xC4\xCA\xB1\xBA\xF2"
    "\xA3\xAC\xC8\xE7\xB9\xFB\xC4\xFA\xB5\xC4\xC4\xBF\xB1\xEA\xD7\xD3\xBF\xE2\xD6\xD0 />",
    // <rem: 已经存在相同的单词，请您覆盖它。           />
    "<rem: \xD2\xD1\xBE\xAD\xB4\xE6\xD4\xDA\xCF\xE0\xCD\xAC\xB5\xC4\xB5\xA5\xB4\xCA\xA3\xAC\xC7\xEB"
    "\xC4\xFA\xB8\xB2\xB8\xC7\xCB\xFC\xA1\xA3           />",
    "<rem:********************************************/>",
};

// Writes `text` at `out` as a text-mode stream would: every LF becomes CR LF.
// `out` must have room for twice the text.
char* copyWithCrLf(char* out, std::string_view text)
{
    while (const auto* lineFeed = static_cast<const char*>(std::memchr(text.data(), '\n', text.size()))) {
        const auto before = static_cast<std::size_t>(lineFeed - text.data());
        std::memcpy(out, text.data(), before);
        out += before;
        *out++ = '\r';
        *out++ = '\n';
        text.remove_prefix(before + 1);
    }
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

void appendWithCrLf(std::string& out, std::string_view text)
{
    const std::size_t at = out.size();
    out.resize(at + 2 * text.size());
    out.resize(static_cast<std::size_t>(copyWithCrLf(out.data() + at, text) - out.data()));
}

} // namespace

std::string importFileHeader()
{
    std::string text;
    text += "<chk:";
    text += vendorSiteId;
    text += "/>\n";
    text += "<set:2(102,-1)/>\n";
    text += "\n";
    for (const std::string_view line : commentBox) {
        text += line;
        text += '\n';
    }
    text += "\n\n";

    std::string bytes;
    appendWithCrLf(bytes, text);
    return bytes;
}

std::error_code TEmcFormat::appendHeader(const TLibraryInfo&, std::string& out)
{
    out += importFileHeader();
    return {};
}

void TEmcFormat::appendEntry(const TWordEntryView& entry, std::string& out)
{
    // Made on the stack and appended in one piece: growing `out` first would
    // fill the room with zeros for every entry, which costs more than the bytes.
    std::array<char, 2 * (longestWord + longestMeaning) + 6> bytes;
    char* end = copyWithCrLf(bytes.data(), entry.word);
    end = std::copy_n("\r\n", 2, end);
    end = copyWithCrLf(end, entry.meaning);
    end = std::copy_n("\r\n\r\n", 4, end);
    out.append(bytes.data(), end);
}

TConversionResult convertLibrary(const fs::path& sourcePath, const fs::path& targetPath, TReadBuffers& buffers,
                                 const TConversionOptions& options)
{
    TEmcFormat format;
    return convertLibrary(sourcePath, targetPath, format, buffers, options);
}

} // namespace ciku
