// Builds plausible ".gds" word libraries of any size, for the demo run and the
// benchmarks. Deterministic: the same record count gives the same bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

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
