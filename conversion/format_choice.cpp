#include "format_choice.h"

#include "formats/anki_package.h"
#include "formats/anki_text_file.h"
#include "formats/emc_file.h"
#include "formats/table_file.h"
#include "formats/word_list_file.h"

#include <algorithm>
#include <array>

namespace ciku {

namespace {

constexpr std::array<TFormatChoice, 5> choices = {{
    {TFormatKind::emc, "emc", importFileSuffix, false},
    {TFormatKind::ankiText, "anki", ankiFileSuffix, true},
    {TFormatKind::ankiPackage, "apkg", ankiPackageSuffix, true},
    {TFormatKind::wordList, "words", wordListSuffix, true},
    {TFormatKind::table, "tsv", tableSuffix, true},
}};

} // namespace

std::span<const TFormatChoice> formatChoices()
{
    return choices;
}

const TFormatChoice* formatNamed(std::string_view name)
{
    const auto found =
        std::find_if(choices.begin(), choices.end(), [&](const TFormatChoice& choice) { return choice.name == name; });
    return found == choices.end() ? nullptr : &*found;
}

const TFormatChoice& formatChoice(TFormatKind kind)
{
    return *std::find_if(choices.begin(), choices.end(),
                         [&](const TFormatChoice& choice) { return choice.kind == kind; });
}

std::unique_ptr<TTargetFormat> makeFormat(TFormatKind kind, platform::TTemporaryFiles* temporaryFiles)
{
    switch (kind) {
    case TFormatKind::ankiText:
        return std::make_unique<TAnkiFileFormat>();
    case TFormatKind::ankiPackage:
        return std::make_unique<TAnkiPackageFormat>(temporaryFiles);
    case TFormatKind::wordList:
        return std::make_unique<TWordListFormat>();
    case TFormatKind::table:
        return std::make_unique<TTableFormat>();
    case TFormatKind::emc:
        break;
    }
    return std::make_unique<TImportFileFormat>();
}

} // namespace ciku
