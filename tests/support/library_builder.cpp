/*
 * Makes per-test scratch folders under the system's temporary folder, removes them with everything
 * they hold, and lists a folder's names sorted.
 */
#include "library_builder.h"

#include <atomic>
#include <random>
#include <set>

namespace ciku::test_support {

ScratchFolder::ScratchFolder()
{
    std::random_device random;
    // Two random numbers in the name make it unlikely that two runs pick the same folder.
    path_ = std::filesystem::temp_directory_path() /
            ("ciku-test-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    // Folders made read-only by a test must become removable again.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    // The error_code forms report failures into `ignored` instead of throwing, which a destructor
    // must not do.
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::listing() const
{
    return test_support::listing(path_);
}

std::string listing(const std::filesystem::path& folder)
{
    // The set sorts the names; the text joins them with single spaces and is empty for an empty
    // folder.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : " ") + name;
    return text;
}

} // namespace ciku::test_support
