/*
 * Starts gds2emc: sets up stopping on signals with its record of temporary files, then runs the
 * command on the arguments after the program name.
 */
#include "gds2emc.h"
#include "stop_signals.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    ciku::platform::TTemporaryFiles& temporaryFiles = ciku::stopCleanlyOnSignals();
    std::ios::sync_with_stdio(false);
    // With argc 0 both ends are argv, so the list is empty.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return ciku::cli::runGds2emc(arguments, std::cout, std::cerr, &temporaryFiles);
}
