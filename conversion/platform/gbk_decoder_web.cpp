#include "platform/gbk_decoder.h"
#include "platform/gbk_table.h"

namespace ciku::platform {

// The table needs nothing opened.
struct TGbkDecoder::TState {};

TGbkDecoder::TGbkDecoder() = default;
TGbkDecoder::~TGbkDecoder() = default;

std::size_t TGbkDecoder::decode(std::string_view gbk, std::string& utf8)
{
    return decodeGbkByTable(gbk, utf8);
}

} // namespace ciku::platform
