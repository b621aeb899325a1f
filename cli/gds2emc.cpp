/*
 * Parses the arguments, then hands the request to the mode they chose: help or version text,
 * printing a library's title or entries, or converting.
 */
#include "gds2emc.h"

#include "batch.h"
#include "command_output.h"
#include "options.h"
#include "print_library.h"

namespace ciku::cli {

int runGds2emc(std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
               platform::TTemporaryFiles* temporaryFiles)
{
    TRequest request;
    // A usage mistake writes the problem and the usage lines to err and returns status 2 before
    // any mode runs.
    if (const std::string problem = parseArguments(arguments, request); !problem.empty()) {
        err << usageErrorText(problem);
        return exitUsageError;
    }
    switch (request.mode) {
    case TMode::help:
        return writeText(out, err, helpText());
    case TMode::version:
        return writeText(out, err, versionText());
    case TMode::title:
    case TMode::list:
        return printLibrary(request, out, err);
    case TMode::convert:
        break;
    }
    return convertAll(request, out, err, temporaryFiles);
}

} // namespace ciku::cli
