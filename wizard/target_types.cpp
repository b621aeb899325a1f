/*
 * Builds the fixed tables of file types the three save dialogs offer, each row pairing a format
 * choice with an optional listed type and its finished message. Each table is a function-local
 * static, built on first call. fileTypes and chosenType read the same span, so a position in a
 * dialog's list leads back to its row.
 */
#include "target_types.h"

#include <algorithm>
#include <string_view>

namespace {

const ciku::TFormatChoice* format(std::string_view name)
{
    return ciku::formatNamed(name);
}

const QString importFileFinished =
    QStringLiteral("生成结束！请在Corvantis（又名Brastovane）中使用本文件，采用添加方式导入使用。");

} // namespace

std::span<const TTargetType> importFileTypes()
{
    // Both write the import file; "*.*" only lists every file.
    static const TTargetType types[] = {
        {&ciku::importFileChoice(), {}, importFileFinished},
        {&ciku::importFileChoice(), QStringLiteral("*.* (*)"), importFileFinished},
    };
    return types;
}

std::span<const TTargetType> ankiTypes()
{
    static const TTargetType types[] = {
        {format("apkg"), {}, QStringLiteral("生成结束！双击本文件即可导入Anki。")},
        {format("anki"), {}, QStringLiteral("生成结束！请在Anki中用“文件 → 导入”导入本文件。")},
    };
    return types;
}

std::span<const TTargetType> wordListTypes()
{
    static const TTargetType types[] = {
        {format("words"), {},
         QStringLiteral("生成结束！本单词表可导入墨墨背单词（云词本）、欧路词典（生词本）、扇贝单词（批量上传）等，每行一个单词。")},
        {format("tsv"), {},
         QStringLiteral("生成结束！本文件可导入Quizlet（导入时选择制表符分隔），也可用电子表格软件打开。")},
    };
    return types;
}

QStringList fileTypes(std::span<const TTargetType> types)
{
    QStringList list;
    for (const TTargetType& type : types) {
        const std::string_view own = type.format->fileType;
        // An empty fileType falls back to the format's own, converted from UTF-8; the second
        // import row lists "*.* (*)" instead.
        list << (type.fileType.isEmpty() ? QString::fromUtf8(own.data(), qsizetype(own.size())) : type.fileType);
    }
    return list;
}

const TTargetType& chosenType(std::span<const TTargetType> types, int index)
{
    // The index is clamped to the table, so `types` must not be empty. With two rows, -1 gives row
    // 0 and 5 gives row 1.
    return types[std::size_t(std::clamp(index, 0, int(types.size()) - 1))];
}
