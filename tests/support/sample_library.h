// Builds plausible ".gds" word libraries of any size, for the demo run and the
// benchmarks, and the showcase library of the keyboard road's pictures.
// Deterministic: the same record count gives the same bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

namespace ciku::sample {

inline constexpr std::size_t headerSize = 290;
inline constexpr std::size_t recordSize = 128;

// 示例词库（演示用） in GBK
inline constexpr std::string_view sampleTitle =
    "\xCA\xBE\xC0\xFD\xB4\xCA\xBF\xE2\xA3\xA8\xD1\xDD\xCA\xBE\xD3\xC3\xA3\xA9";

// n. 苹果 / v. 学习 / adj. 美丽的 / n. 图书馆，书房 / adv. 很快地，迅速地
inline constexpr std::array<std::string_view, 5> sampleMeanings = {
    "n. \xC6\xBB\xB9\xFB",
    "v. \xD1\xA7\xCF\xB0",
    "adj. \xC3\xC0\xC0\xF6\xB5\xC4",
    "n. \xCD\xBC\xCA\xE9\xB9\xDD\xA3\xAC\xCA\xE9\xB7\xBF",
    "adv. \xBA\xDC\xBF\xEC\xB5\xD8\xA3\xAC\xD1\xB8\xCB\xD9\xB5\xD8",
};

inline constexpr std::array<std::string_view, 5> sampleWords = {
    "apple", "study", "beautiful", "library", "quickly",
};

inline std::string libraryHeader()
{
    std::string header(headerSize, '\0');
    std::copy(sampleTitle.begin(), sampleTitle.end(), header.begin() + 12);
    return header;
}

// Record `index`: a word with a number and a meaning, zero-terminated as
// libraries usually hold them; every eighth word carries trailing blanks.
inline void fillRecord(std::size_t index, char* record)
{
    std::fill(record, record + recordSize, '\0');
    const std::string_view word = sampleWords[index % sampleWords.size()];
    std::snprintf(record, 30, index % 8 == 0 ? "%.*s%zu  " : "%.*s%zu", static_cast<int>(word.size()),
                  word.data(), index);
    const std::string_view meaning = sampleMeanings[index % sampleMeanings.size()];
    std::copy(meaning.begin(), meaning.end(), record + 60);
}

// A field: the text's bytes, then zero bytes up to the field's width.
inline void appendField(std::string& library, std::string_view text, std::size_t width)
{
    library.append(text.substr(0, width));
    library.append(width - std::min(text.size(), width), '\0');
}

// A library that shows what the window must show whole, for the keyboard
// road's pictures: descenders, Chinese, and LF, CR and TAB bytes inside its
// title and texts. Each record: the word at its start, the meaning at byte
// 60, as in the generated libraries.
inline std::string showcaseLibrary()
{
    std::string library(12, '\0');
    appendField(library, "\xCA\xBE\xC0\xFD\n\xB4\xCA\xBF\xE2", headerSize - 12); // 示例 LF 词库
    const std::array<std::pair<std::string_view, std::string_view>, 5> entries = {{
        // n. 学习，研究；调查
        {"gyp jqy", "n. \xD1\xA7\xCF\xB0\xA3\xAC\xD1\xD0\xBE\xBF\xA3\xBB\xB5\xF7\xB2\xE9"},
        // v. 学习 LF （LF 之后）
        {"study", "v. \xD1\xA7\xCF\xB0\n\xA3\xA8" "LF \xD6\xAE\xBA\xF3\xA3\xA9"},
        // adj. 好的 TAB （TAB 之后）
        {"two\twords", "adj. \xBA\xC3\xB5\xC4\t\xA3\xA8" "TAB \xD6\xAE\xBA\xF3\xA3\xA9"},
        // n. 苹果 CR LF （CR LF 之后）
        {"apple", "n. \xC6\xBB\xB9\xFB\r\n\xA3\xA8" "CR LF \xD6\xAE\xBA\xF3\xA3\xA9"},
        // adv. 很快地，迅速地
        {"quickly", "adv. \xBA\xDC\xBF\xEC\xB5\xD8\xA3\xAC\xD1\xB8\xCB\xD9\xB5\xD8"},
    }};
    for (const auto& [word, meaning] : entries) {
        appendField(library, word, 60);
        appendField(library, meaning, recordSize - 60);
    }
    return library;
}

// Writes a library of `records` entries to `file`; false on a write error.
inline bool writeLibrary(std::FILE* file, std::size_t records)
{
    const std::string header = libraryHeader();
    if (std::fwrite(header.data(), 1, header.size(), file) != header.size())
        return false;
    std::string block;
    constexpr std::size_t recordsPerBlock = 8192;
    for (std::size_t first = 0; first < records; first += recordsPerBlock) {
        const std::size_t count = std::min(recordsPerBlock, records - first);
        block.resize(count * recordSize);
        for (std::size_t i = 0; i < count; ++i)
            fillRecord(first + i, block.data() + i * recordSize);
        if (std::fwrite(block.data(), 1, block.size(), file) != block.size())
            return false;
    }
    return true;
}

} // namespace ciku::sample
