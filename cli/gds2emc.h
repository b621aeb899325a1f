// The gds2emc command: converts word libraries from scripts and batch jobs.
#pragma once

#include "platform/platform.h"

#include <ostream>
#include <span>
#include <string>

namespace ciku::cli {

enum TExitStatus : int {
    exitSuccess = 0,
    exitSomeFileFailed = 1,
    exitUsageError = 2,
};

// Runs the command with `arguments` (without the program name), writing
// results to `out` and problems to `err`; returns the exit status. Temporary
// files made under a name are recorded in `temporaryFiles`, if given, for the
// program to remove when it is stopped.
int runGds2emc(std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
               platform::TTemporaryFiles* temporaryFiles = nullptr);

} // namespace ciku::cli
