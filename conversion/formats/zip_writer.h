// A zip written through minizip into a file already open, member by member,
// each deflated as it is read, so that memory stays the same at any size.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <system_error>

namespace ciku {

class TZipWriter {
public:
    // Reads a member's next bytes into the block; a count of 0 is its end.
    using TReadBlock = std::function<std::error_code(std::span<char> block, std::size_t& count)>;

    // A zip written into the new, empty `file`, its members dated
    // `modifiedSeconds` (since 1970, UTC) and deflated at `level` (1 to 9).
    TZipWriter(const platform::TFile& file, std::int64_t modifiedSeconds, int level);
    ~TZipWriter();
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    std::error_code open();
    // A member filled from `read`; `large` when it may reach 4 GiB (its
    // sizes then take the zip's 64-bit form). A failure of `read` is the
    // reason given.
    std::error_code addMember(const char* name, bool large, const TReadBlock& read);
    std::error_code addMember(const char* name, std::string_view bytes);
    // Writes the zip's directory; the zip is complete only after it.
    std::error_code close();

    // Where minizip's file functions write: the file and what became of it.
    struct TOutput {
        const platform::TFile* file = nullptr;
        std::uint64_t position = 0;
        std::uint64_t end = 0;
        std::error_code error;
    };

private:
    std::error_code failure() const;

    TOutput output_;
    std::int64_t modifiedSeconds_;
    int level_;
    void* archive_ = nullptr;
};

} // namespace ciku
