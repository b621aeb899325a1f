// SHA-1 (FIPS 180-4), for the checksum Anki keeps of a note's first field.
// Not for security: Anki's checksum is what it is.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace ciku {

std::array<std::uint8_t, 20> sha1(std::string_view bytes);

} // namespace ciku
