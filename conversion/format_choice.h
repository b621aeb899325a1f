// The target formats, one row each, for the programs that offer them
// (gds2emc's --to, the window's save dialogs): the format's name, its
// default suffix, its type in a save dialog and how one is made. A new
// format is a row in format_choice.cpp.
#pragma once

#include "generation_run.h"
#include "platform/platform.h"

#include <memory>
#include <span>
#include <string_view>

namespace ciku {

struct TFormatChoice {
    std::string_view name;     // as gds2emc's --to takes it: "apkg"
    std::string_view suffix;   // what replaces ".gds" when no target is named: ".apkg"
    std::string_view fileType; // its type in a save dialog's list, UTF-8: "Anki卡组包 (*.apkg)"
    bool holdsSeveralLibraries;
    // A new format object; the package records its temporary files in
    // `temporaryFiles`, if given.
    std::unique_ptr<TTargetFormat> (*make)(platform::TTemporaryFiles* temporaryFiles);
};

// Every format, .emc ("emc") first, in the order gds2emc names them.
std::span<const TFormatChoice> formatChoices();
// The format called `name`, or nullptr.
const TFormatChoice* formatNamed(std::string_view name);
// The .emc import file, the format of every run that names none.
const TFormatChoice& importFileChoice();

} // namespace ciku
