/*
 * Decodes GBK to UTF-8 through the C library's iconv converter. The constructor opens one
 * converter per decoder, and TState owns its handle and closes it when the decoder goes. When the
 * open fails, state_ stays empty, openError_ keeps the reason, and decode falls back to keeping
 * ASCII and marking each other byte.
 */
#include "platform/platform_internal.h"

#include <cerrno>
#include <iconv.h>

namespace ciku::platform {

namespace {

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

} // namespace

struct TGbkDecoder::TState {
    explicit TState(iconv_t converter) : handle(converter) {}
    ~TState() { ::iconv_close(handle); }
    TState(const TState&) = delete;
    TState& operator=(const TState&) = delete;
    iconv_t handle;
};

TGbkDecoder::TGbkDecoder()
{
    errno = 0;
    const iconv_t handle = ::iconv_open("UTF-8", "CP936");
    if (handle == reinterpret_cast<iconv_t>(-1)) {
        // glibc may leave errno at 0 when the converter is simply missing.
        openError_ = errno != 0 ? lastError() : std::make_error_code(std::errc::invalid_argument);
        return;
    }
    state_ = std::make_unique<TState>(handle);
}

TGbkDecoder::~TGbkDecoder() = default;

std::size_t TGbkDecoder::decode(std::string_view gbk, std::string& utf8)
{
    std::size_t replaced = 0;
    if (!state_) {
        // Without a converter, keep ASCII readable and mark everything else.
        for (const char byte : gbk) {
            const bool ascii = static_cast<unsigned char>(byte) < 0x80;
            utf8 += ascii ? std::string_view(&byte, 1) : replacementCharacter;
            replaced += ascii ? 0 : 1;
        }
        return replaced;
    }
    char* input = const_cast<char*>(gbk.data());
    std::size_t inputLeft = gbk.size();
    char chunk[256];
    while (inputLeft > 0) {
        char* output = chunk;
        std::size_t outputLeft = sizeof chunk;
        // Each pass converts as much as fits into the 256-byte chunk and appends what was
        // produced. E2BIG only means the chunk filled, so the loop carries on from where input now
        // points.
        const std::size_t result = ::iconv(state_->handle, &input, &inputLeft, &output, &outputLeft);
        utf8.append(chunk, static_cast<std::size_t>(output - chunk));
        if (result != static_cast<std::size_t>(-1) || errno == E2BIG)
            continue;
        // An invalid or incomplete sequence: mark one byte and go on after it.
        utf8 += replacementCharacter;
        ++replaced;
        ++input;
        --inputLeft;
        ::iconv(state_->handle, nullptr, nullptr, nullptr, nullptr);
    }
    return replaced;
}

} // namespace ciku::platform
