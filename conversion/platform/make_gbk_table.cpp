// Writes the GBK table of the web build (gbk_table.cpp includes it): what the
// C library's code page 936 converter makes of every byte and every pair of
// bytes, so that a browser, which has no converter, decodes exactly as Linux
// does. Runs on the build machine. Usage: make_gbk_table OUTPUT-FILE
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iconv.h>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

// The one character `bytes` decode to, all of them used; nothing otherwise.
std::optional<char32_t> decodeOne(iconv_t converter, std::string bytes)
{
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char* input = bytes.data();
    std::size_t inputLeft = bytes.size();
    unsigned char output[8];
    char* outputAt = reinterpret_cast<char*>(output);
    std::size_t outputLeft = sizeof output;
    if (::iconv(converter, &input, &inputLeft, &outputAt, &outputLeft) == static_cast<std::size_t>(-1) ||
        inputLeft != 0 || outputLeft != sizeof output - 4)
        return std::nullopt;
    return static_cast<char32_t>(output[0] | output[1] << 8 | output[2] << 16 | std::uint32_t{output[3]} << 24);
}

bool fail(const std::string& why)
{
    std::cerr << "make_gbk_table: " << why << '\n';
    return false;
}

bool writeTable(std::ostream& out)
{
    const iconv_t converter = ::iconv_open("UTF-32LE", "CP936");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return fail("the C library has no CP936 converter");
    // The decoder's shape rests on these: ASCII is itself, a pair has a lead
    // byte 0x81..0xFE and a second byte 0x40..0xFE, every character fits in
    // 16 bits, and no lead byte is a character of its own.
    for (int byte = 0; byte < 0x80; ++byte) {
        if (decodeOne(converter, std::string(1, static_cast<char>(byte))) != static_cast<char32_t>(byte))
            return fail("ASCII does not decode to itself");
    }
    std::vector<std::uint16_t> singles(0x80), pairs(126 * 191);
    for (int lead = 0x80; lead < 0x100; ++lead) {
        const std::optional<char32_t> single = decodeOne(converter, std::string(1, static_cast<char>(lead)));
        if (single && (*single > 0xFFFF || (lead >= 0x81 && lead <= 0xFE)))
            return fail("a single byte outside the table's shape");
        singles[static_cast<std::size_t>(lead - 0x80)] = single ? static_cast<std::uint16_t>(*single) : 0;
        for (int second = 0; second < 0x100; ++second) {
            const std::optional<char32_t> pair =
                decodeOne(converter, {static_cast<char>(lead), static_cast<char>(second)});
            if (!pair)
                continue;
            if (lead < 0x81 || lead > 0xFE || second < 0x40 || second > 0xFE || *pair > 0xFFFF || *pair == 0)
                return fail("a pair outside the table's shape");
            pairs[static_cast<std::size_t>((lead - 0x81) * 191 + (second - 0x40))] = static_cast<std::uint16_t>(*pair);
        }
    }
    ::iconv_close(converter);

    const auto writeArray = [&out](const char* name, const std::vector<std::uint16_t>& values) {
        out << "constexpr std::uint16_t " << name << '[' << values.size() << "] = {";
        for (std::size_t at = 0; at < values.size(); ++at)
            out << (at % 16 == 0 ? "\n   " : "") << ' ' << values[at] << ',';
        out << "\n};\n";
    };
    out << "// Made by make_gbk_table from the C library's CP936 converter; 0 is no character.\n"
           "// Bytes 0x80..0xFF alone:\n";
    writeArray("gbkSingleBytes", singles);
    out << "// Pairs: lead byte 0x81..0xFE, then second byte 0x40..0xFE:\n";
    writeArray("gbkPairs", pairs);
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: make_gbk_table OUTPUT-FILE\n";
        return 2;
    }
    const std::string path = argv[1];
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!writeTable(out) || !out.flush())
            return 1;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0 ? 0 : 1;
}
