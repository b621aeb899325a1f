// A format with something done at one moment of its run: a library changed,
// a signal sent, an exception thrown half-way through a run, or at the edges
// of a format that builds its file aside (the Anki package).
#pragma once

#include "formats/emc_file.h"
#include "generation_run.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

namespace ciku::test_support {

class InterruptingFormat final : public TTargetFormat {
public:
    enum class TMoment {
        entry,       // just before entry `atEntry` of a library is added
        afterHeader, // once the first library's header is taken (a package's scratch files made)
        finishing,   // as the last entry is done, before the format finishes its file
        handingOn,   // when the finished file's first bytes are handed to the target
    };

    // The import file format, with `action` done just before entry `atEntry`.
    InterruptingFormat(std::size_t atEntry, std::function<void()> action)
        : InterruptingFormat(std::make_unique<TEmcFormat>(), TMoment::entry, std::move(action), atEntry)
    {
    }
    InterruptingFormat(std::unique_ptr<TTargetFormat> format, TMoment moment, std::function<void()> action,
                       std::size_t atEntry = 0)
        : format_(std::move(format)), moment_(moment), atEntry_(atEntry), action_(std::move(action))
    {
    }

    std::error_code appendHeader(const TLibraryInfo& library, std::string& out) override
    {
        index_ = 0;
        const std::error_code error = format_->appendHeader(library, out);
        if (moment_ == TMoment::afterHeader && library.libraryIndex == 0)
            action_();
        return error;
    }
    void appendEntry(const TWordEntryView& entry, std::string& out) override
    {
        if (moment_ == TMoment::entry && index_ == atEntry_)
            action_();
        ++index_;
        format_->appendEntry(entry, out);
    }
    std::error_code finish(const TWriteBytes& write) override
    {
        if (moment_ == TMoment::finishing)
            action_();
        bool first = true;
        return format_->finish([&](std::string_view bytes) {
            if (moment_ == TMoment::handingOn && first)
                action_();
            first = false;
            return write(bytes);
        });
    }
    std::size_t nonGbkEntryCount() const override { return format_->nonGbkEntryCount(); }
    std::size_t leftOutCount() const override { return format_->leftOutCount(); }

private:
    std::unique_ptr<TTargetFormat> format_;
    TMoment moment_;
    std::size_t atEntry_;
    std::function<void()> action_;
    std::size_t index_ = 0; // of the entry to come, in its library
};

} // namespace ciku::test_support
