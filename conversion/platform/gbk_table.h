// Code page 936 decoded through a table that the build makes from the C
// library's converter (make_gbk_table.cpp): the same text as Linux, where
// there is no converter to ask (a browser).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ciku::platform {

// Appends the decoded `gbk` to `utf8`; returns how many U+FFFD it wrote. A
// byte that starts no character is marked and the next one read anew, as the
// C library's converter is used on Linux.
std::size_t decodeGbkByTable(std::string_view gbk, std::string& utf8);

} // namespace ciku::platform
