// The import file format with something done just before one entry is
// written: a library changed, a signal sent, an exception thrown half-way
// through a run.
#pragma once

#include "formats/emc_file.h"
#include "generation_run.h"

#include <cstddef>
#include <functional>
#include <utility>

namespace ciku::testing {

class InterruptingFormat final : public TTargetFormat {
public:
    InterruptingFormat(std::size_t atEntry, std::function<void()> action)
        : atEntry_(atEntry), action_(std::move(action))
    {
    }

    std::error_code appendHeader(const TLibraryInfo& library, std::string& out) override
    {
        return importFile_.appendHeader(library, out);
    }
    void appendEntry(const TWordEntryView& entry, std::size_t index, std::string& out) override
    {
        if (index == atEntry_)
            action_();
        importFile_.appendEntry(entry, index, out);
    }

private:
    TImportFileFormat importFile_;
    std::size_t atEntry_;
    std::function<void()> action_;
};

} // namespace ciku::testing
