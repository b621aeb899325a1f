// The gds2emc command: converts word libraries from scripts and batch jobs.
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace ciku::cli {

enum ExitStatus : int {
    exitSuccess = 0,
    exitSomeFileFailed = 1,
    exitUsageError = 2,
};

// Runs the command with `arguments` (without the program name), writing
// results to `out` and problems to `err`; returns the exit status.
int runGds2emc(std::span<const std::string> arguments, std::ostream& out, std::ostream& err);

} // namespace ciku::cli
