// The table of awkward libraries, run against every format's test over it.
// It is instantiated once, apart from the formats' files, so that a test
// program holding only some of them (the web's) still runs their cases.
#include "format_fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace ciku {
namespace {

using test_support::AwkwardLibrary;
using test_support::awkwardLibraries;

INSTANTIATE_TEST_SUITE_P(Formats, AwkwardLibrary, ::testing::ValuesIn(awkwardLibraries),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ciku
