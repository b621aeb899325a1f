// The ".emc" import file: twelve fixed lines, then word, meaning and an empty
// line per entry, each ending in CR LF; the library's bytes unchanged.
#pragma once

#include "generation_run.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace ciku {

// Host name of the trainer vendor's site, written into the file's first line.
inline constexpr std::string_view vendorSiteId = "www.corvantis.com";

// Lines 1 to 12 of every import file, with CR LF line ends.
std::string importFileHeader();

// The import file as a target of the generation run: the twelve fixed lines,
// then for each entry its word, its meaning and an empty line, every LF
// written as CR LF.
class TEmcFormat final : public TTargetFormat {
public:
    std::error_code appendHeader(const TLibraryInfo& library, std::string& out) override;
    void appendEntry(const TWordEntryView& entry, std::string& out) override;
};

// Converts the library at `sourcePath` into an import file at `targetPath`
// (see the run's convertLibrary).
TConversionResult convertLibrary(const std::filesystem::path& sourcePath,
                                 const std::filesystem::path& targetPath, TReadBuffers& buffers,
                                 const TConversionOptions& options = {});

} // namespace ciku
