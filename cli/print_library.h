// gds2emc --title and --list: a library's text on the terminal, decoded from
// GBK into UTF-8, every control character escaped.
#pragma once

#include "options.h"

#include <ostream>

namespace ciku::cli {

// Prints the title (TMode::title) or every entry (TMode::list) of the one
// SOURCE of `request`; the command's exit status.
int printLibrary(const TRequest& request, std::ostream& out, std::ostream& err);

} // namespace ciku::cli
