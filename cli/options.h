// What a gds2emc command line asks for, read by the rules users know from
// other commands, and the texts that describe it (help_text.cpp).
#pragma once

#include "format_choice.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ciku::cli {

enum class TMode { convert, title, list, help, version };

struct TRequest {
    TMode mode = TMode::convert;
    const TFormatChoice* format = &importFileChoice();
    std::optional<std::filesystem::path> target;
    std::vector<std::filesystem::path> sources;
    bool syncToDisk = true;
};

// Reads `arguments` (without the program name) into `request`. The mistake,
// in the command's own words, when they make no valid command; empty when
// they do. --help and --version end the reading where they stand.
std::string parseArguments(std::span<const std::string> arguments, TRequest& request);

// The texts the command prints for --help and --version, and for a mistake in
// its arguments (`problem` said first).
std::string helpText();
std::string versionText();
std::string usageErrorText(std::string_view problem);

} // namespace ciku::cli
