// gds2emc's conversions: each SOURCE into its own target beside it or named
// by -o, several into one target, or into a stream; no target is a SOURCE of
// the same command or the target of two of them.
#pragma once

#include "options.h"
#include "platform/platform.h"

#include <ostream>

namespace ciku::cli {

// Converts the SOURCEs of `request`, reporting each target written on `out`
// and each failure on `err`; the command's exit status. Temporary files made
// under a name are recorded in `temporaryFiles`, if given.
int convertAll(const TRequest& request, std::ostream& out, std::ostream& err,
               platform::TTemporaryFiles* temporaryFiles);

} // namespace ciku::cli
