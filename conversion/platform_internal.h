// What the shared platform code asks of each system's own file.
#pragma once

#include <filesystem>
#include <system_error>

namespace ciku::platform {

// Whether the symbolic link `link` may be followed to reach a target: empty
// when it may, otherwise why not.
std::error_code checkLinkMayBeFollowed(const std::filesystem::path& link);

} // namespace ciku::platform
