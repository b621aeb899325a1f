#include "platform/platform_internal.h"

namespace ciku::platform {

// A browser's file systems keep no extended attributes or access control
// lists: there is nothing to copy.
std::error_code copyExtendedAttributes(const std::filesystem::path&, int)
{
    return {};
}

} // namespace ciku::platform
