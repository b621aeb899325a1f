#include "platform/platform_internal.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>
#include <sys/xattr.h>

namespace ciku::platform {

namespace {

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

} // namespace

// Copies every extended attribute (POSIX access control lists among them) of
// the file at `model` onto `target`. Attributes that this process may not set
// are left out, apart from access control lists, whose loss would change who
// may read the file.
std::error_code copyExtendedAttributes(const std::filesystem::path& model, int target)
{
    std::vector<char> names;
    for (;;) {
        const ssize_t size = ::listxattr(model.c_str(), nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? std::error_code{} : lastError();
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = size == 0 ? 0 : ::listxattr(model.c_str(), names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE)
            return lastError();
    }
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        const char* const name = names.data() + at;
        ssize_t size = ::getxattr(model.c_str(), name, nullptr, 0);
        if (size >= 0) {
            value.resize(static_cast<std::size_t>(size));
            size = ::getxattr(model.c_str(), name, value.data(), value.size());
        }
        if (size < 0) {
            if (errno == ENODATA)
                continue; // removed meanwhile
            return lastError();
        }
        if (::fsetxattr(target, name, value.data(), static_cast<std::size_t>(size), 0) != 0) {
            const bool accessControl = std::string_view(name).starts_with("system.posix_acl_");
            if (accessControl || (errno != EPERM && errno != ENOTSUP && errno != EACCES))
                return lastError();
        }
    }
    return {};
}

} // namespace ciku::platform
