// What page 5's save dialogs offer: one table per dialog, a row per file type
// in the order the dialog lists them, each with the format it writes and the
// message after a run. A dialog's list is made from its table and the type
// chosen is looked up in the same table, so a type cannot drift apart from
// its format.
#pragma once

#include "format_choice.h"

#include <QString>
#include <QStringList>

#include <span>

struct TTargetType {
    const ciku::TFormatChoice* format;
    QString fileType; // as the dialog lists it; empty: the format's own
    QString finished; // the message's first line after a run that wrote it
};

// SaveDialog1, the designed one: the import file, as "*.emc" and as "*.*".
std::span<const TTargetType> importFileTypes();
// SaveDialog2: the Anki package and the Anki text file.
std::span<const TTargetType> ankiTypes();
// SaveDialog3: the word list and the word-and-meaning table.
std::span<const TTargetType> wordListTypes();

// The list a dialog shows for `types`.
QStringList fileTypes(std::span<const TTargetType> types);
// The row of the type chosen, `index` in that list.
const TTargetType& chosenType(std::span<const TTargetType> types, int index);
