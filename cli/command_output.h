// What every mode of gds2emc writes: results on standard output, one line of
// failure on standard error per file, each naming the file and the reason,
// and a write that fails never passes unnoticed.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

namespace ciku::cli {

inline constexpr std::string_view programName = "gds2emc";

// A file's name for a message: UTF-8, quoted in the shell's form where it
// holds a control character.
std::string displayName(const std::filesystem::path& file);

// One line per failure, written at once so that it stays whole.
void reportFailure(std::ostream& err, const std::filesystem::path& file, std::string_view reason);

// Writes one line of results. `flushNow` hands it on at once, so that what is
// done has been reported even if the command is stopped a moment later.
// False, with a report on `err`, when the write failed.
bool writeLine(std::ostream& out, std::ostream& err, std::string_view text, bool flushNow);

// Hands on what is left to write; false, with a report on `err`, when any
// write to `out` failed.
bool finishOutput(std::ostream& out, std::ostream& err);

// Writes `text` whole; the command's exit status.
int writeText(std::ostream& out, std::ostream& err, std::string_view text);

} // namespace ciku::cli
