// Runs the gds2emc command in-process and keeps what it printed.
#pragma once

#include "gds2emc.h"

#include <sstream>
#include <string>
#include <vector>

namespace ciku::test_support {

struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

inline CommandRun runCommand(const std::vector<std::string>& arguments)
{
    std::ostringstream out;
    std::ostringstream err;
    const int status = cli::runGds2emc(arguments, out, err);
    return {status, out.str(), err.str()};
}

} // namespace ciku::test_support
