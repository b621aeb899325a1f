#include "stream_target.h"

#include <cerrno>
#include <io.h>

namespace ciku::cli {

// Only "-" here: the console and pipes named by path keep being refused as
// devices, as the reserved names (CON, NUL) are.
std::error_code openStreamTarget(const std::filesystem::path& target, TStreamTarget& stream)
{
    stream = {};
    if (target != "-")
        return {};
    const int copy = _dup(1);
    if (copy < 0)
        return {errno, std::generic_category()};
    stream.file = platform::TFile(copy);
    stream.isStandardOutput = true;
    return {};
}

} // namespace ciku::cli
