// The GBK decoder: code page 936 bytes into UTF-8, the same text on every
// platform. One implementation per platform (gbk_decoder_posix.cpp: the C
// library's converter; gbk_decoder_windows.cpp: the system's code page;
// gbk_decoder_web.cpp: a table made from the C library's converter at build
// time, for a browser, which has none).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace ciku::platform {

// Decodes code page 936 (GBK) bytes into UTF-8. Bytes that do not decode
// become U+FFFD and are counted.
class TGbkDecoder {
public:
    TGbkDecoder();
    ~TGbkDecoder();
    TGbkDecoder(const TGbkDecoder&) = delete;
    TGbkDecoder& operator=(const TGbkDecoder&) = delete;

    // Why the system's converter could not be had (too many open files, no
    // converter installed); empty when it is ready.
    std::error_code openError() const { return openError_; }
    // Appends the decoded `gbk` to `utf8`; returns how many U+FFFD it wrote
    // for bytes that do not decode. Without a converter ASCII stays and every
    // other byte becomes U+FFFD.
    std::size_t decode(std::string_view gbk, std::string& utf8);

private:
    struct TState;
    std::unique_ptr<TState> state_;
    std::error_code openError_;
};

// Decodes for display, where a converter that cannot be had is no reason to
// show nothing (see TGbkDecoder::decode).
std::string decodeGbkToUtf8(std::string_view gbk);

} // namespace ciku::platform
