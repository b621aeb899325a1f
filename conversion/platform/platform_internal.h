// What the platform files share among themselves and nobody else uses: the
// steps that platform_shared.cpp takes the same way on every system, and each
// system's answer (platform_posix.cpp, platform_windows.cpp) to what they ask.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace ciku::platform {

// What the GBK decoder writes for bytes that do not decode: U+FFFD in UTF-8.
constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// Makes a new file under a hidden name beside `finalPath` that no file has
// yet: tries random names of at most `longestName` units until `make` (the
// system's own step, given the path to create) does not answer that the name
// exists. Each name is recorded in `recorded` (when given) before the file
// exists; `made` gets the path of the file made.
std::error_code makeUnderFreeName(const std::filesystem::path& finalPath, std::size_t longestName,
                                  TTemporaryFiles* recorded,
                                  const std::function<std::error_code(const std::filesystem::path&)>& make,
                                  std::filesystem::path& made);

// The reason to give when the new file cannot be made: a folder that refuses
// it is named as such.
std::error_code creationError(std::error_code error);

// The device and number of the open `file`, or of the existing file `path`
// names (following links), with an empty name; false when the file is not
// there or cannot be asked.
bool existingFileIdentity(const TFile& file, TFileIdentity& identity);
bool existingFileIdentity(const std::filesystem::path& path, TFileIdentity& identity);

// Copies every extended attribute (POSIX access control lists among them)
// of the file at `model` onto the open file `target` (POSIX systems:
// extended_attributes_posix.cpp; a browser has none: _web.cpp).
std::error_code copyExtendedAttributes(const std::filesystem::path& model, int target);

// A file name as the file system compares it.
std::filesystem::path::string_type comparableName(const std::filesystem::path& name);

} // namespace ciku::platform
