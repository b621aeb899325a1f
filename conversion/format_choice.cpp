/*
 * Keeps the target formats in one fixed table and answers the lookups on it: the whole list, one
 * row by exact name, or the first row. Each row's make builds a fresh format object, and hands the
 * temporary-file list only to formats whose constructor takes one.
 */
#include "format_choice.h"

#include "formats/anki_package_file.h"
#include "formats/anki_text_file.h"
#include "formats/emc_file.h"
#include "formats/table_file.h"
#include "formats/word_list_file.h"

#include <algorithm>
#include <array>
#include <type_traits>

namespace ciku {

namespace {

// Chosen at compile time for each format, so that every row's make has the same function-pointer
// type whatever its format's constructor takes.
template <typename TFormat>
std::unique_ptr<TTargetFormat> make([[maybe_unused]] platform::TTemporaryFiles* temporaryFiles)
{
    // A format that keeps files of its own while it works records them.
    if constexpr (std::is_constructible_v<TFormat, platform::TTemporaryFiles*>)
        return std::make_unique<TFormat>(temporaryFiles);
    else
        return std::make_unique<TFormat>();
}

// The file types are the window's words, shown as they are written here.
constexpr auto choices = std::to_array<TFormatChoice>({
    {"emc", ".emc", "*.emc (*.emc)", false, make<TEmcFormat>},
    {"apkg", ".apkg", "Anki\xE5\x8D\xA1\xE7\xBB\x84\xE5\x8C\x85 (*.apkg)", // Anki卡组包
     true, make<TAnkiPackageFormat>},
    {"anki", ".anki.txt", "Anki\xE5\xAF\xBC\xE5\x85\xA5\xE6\x96\x87\xE6\x9C\xAC (*.txt)", // Anki导入文本
     true, make<TAnkiTextFormat>},
    {"words", ".words.txt", "\xE5\x8D\x95\xE8\xAF\x8D\xE8\xA1\xA8 (*.txt)", // 单词表
     true, make<TWordListFormat>},
    // 单词和释义，制表符分隔
    {"tsv", ".tsv",
     "\xE5\x8D\x95\xE8\xAF\x8D\xE5\x92\x8C\xE9\x87\x8A\xE4\xB9\x89\xEF\xBC\x8C\xE5\x88\xB6\xE8\xA1\xA8\xE7\xAC\xA6"
     "\xE5\x88\x86\xE9\x9A\x94 (*.tsv)",
     true, make<TTableFormat>},
});

} // namespace

std::span<const TFormatChoice> formatChoices()
{
    return choices;
}

const TFormatChoice* formatNamed(std::string_view name)
{
    // A linear search over the table. The name must match exactly, case included, so "APKG" finds
    // nothing and the result is nullptr.
    const auto found =
        std::find_if(choices.begin(), choices.end(), [&](const TFormatChoice& choice) { return choice.name == name; });
    return found == choices.end() ? nullptr : &*found;
}

const TFormatChoice& importFileChoice()
{
    // Rests on the .emc row being first in the table. Moving it changes what every run that names
    // no format writes.
    return choices.front();
}

} // namespace ciku
