// The target formats by name, for the programs that offer them (gds2emc's
// --to, the wizard's choices): each format's name, its default suffix and
// the format itself.
#pragma once

#include "generation_run.h"
#include "platform/platform.h"

#include <memory>
#include <span>
#include <string_view>

namespace ciku {

enum class TFormatKind { emc, ankiText, ankiPackage, wordList, table };

struct TFormatChoice {
    TFormatKind kind;
    std::string_view name;   // as gds2emc's --to takes it
    std::string_view suffix; // what replaces ".gds" when no target is named
    bool holdsSeveralLibraries;
};

// Every format, .emc first.
std::span<const TFormatChoice> formatChoices();
// The format called `name`, or nullptr.
const TFormatChoice* formatNamed(std::string_view name);
const TFormatChoice& formatChoice(TFormatKind kind);

// A new format of that kind. The package records its temporary files in
// `temporaryFiles`, if given.
std::unique_ptr<TTargetFormat> makeFormat(TFormatKind kind, platform::TTemporaryFiles* temporaryFiles = nullptr);

} // namespace ciku
