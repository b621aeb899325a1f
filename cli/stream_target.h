// A target that is written as a stream at its current position and never
// replaced through a new file: the command's standard output ("-",
// /dev/stdout, /dev/fd/1), another descriptor it was given (/dev/fd/N), a
// link to one of those, or a terminal or a pipe named by its path. Replacing
// such a target would take a log's earlier lines, or fail on a pipe.
#pragma once

#include "platform/platform.h"

#include <filesystem>
#include <system_error>

namespace ciku::cli {

struct TStreamTarget {
    platform::TFile file;          // open when the target is a stream
    bool isStandardOutput = false; // where the command's own reports go too
};

// Opens `target` into `stream` when it names a stream (a descriptor it names
// is duplicated, so closing `stream` leaves the original open); leaves it
// closed when `target` is a file to create or replace. The reason when it
// names a stream that cannot be had, such as a descriptor that is not open.
// One implementation per system (stream_target_posix.cpp, _windows.cpp).
std::error_code openStreamTarget(const std::filesystem::path& target, TStreamTarget& stream);

} // namespace ciku::cli
