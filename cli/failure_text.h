// gds2emc's English words for a failed run; the window words its own
// (wizard/reasons.cpp).
#pragma once

#include "generation_run.h"

#include <string>

namespace ciku::cli {

// Describes a failure for people: the reason, and the step where the reason
// alone would mislead ("cannot move the new file over the target: ...").
std::string reasonText(const TConversionResult& result);

} // namespace ciku::cli
