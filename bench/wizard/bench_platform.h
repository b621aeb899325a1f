// What the preview benchmark asks of the system, one file per platform.
#pragma once

#include <cstdio>
#include <filesystem>

namespace bench {

// The process's peak and current resident memory (working set on Windows).
double peakResidentMiB();
double currentResidentMiB();

// A C stream on `path`, whatever characters its name holds; nullptr on failure.
std::FILE* openFile(const std::filesystem::path& path, const char* mode);

// False when no window can reach a screen (no X or Wayland display).
bool displayAvailable();

} // namespace bench
