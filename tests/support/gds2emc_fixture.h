// What the tests of gds2emc share: a folder holding one small library with
// GBK text and a byte that does not decode.
#pragma once

#include "library_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace ciku::test_support {

#ifdef _WIN32
inline constexpr bool onWindows = true;
#else
inline constexpr bool onWindows = false;
#endif

// 词库 in GBK, and a byte that code page 936 cannot decode.
inline const std::string gbkWordLibrary = "\xB4\xCA\xBF\xE2";

class Gds2emc : public ::testing::Test {
protected:
    Gds2emc()
    {
        writeFile(folder / "lib.gds", LibraryBuilder()
                                          .titleFirstPart("My " + gbkWordLibrary)
                                          .record("apple", "n. " + gbkWordLibrary)
                                          .record(" bad ", "\xFF")
                                          .bytes());
    }

    std::string path(std::string_view name) const { return (folder / name).string(); }

    ScratchFolder folder;
};

} // namespace ciku::test_support
