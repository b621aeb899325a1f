#include "command_output.h"

#include "gds2emc.h"
#include "platform/platform.h"
#include "terminal_text.h"

#include <cerrno>
#include <system_error>

namespace ciku::cli {

namespace {

// Checks what was written to `out` so far: a full disk, a closed pipe or a
// closed descriptor must not pass unnoticed (as for cat).
bool outputWritten(std::ostream& out, std::ostream& err)
{
    if (out)
        return true;
    const int code = errno;
    std::string report = std::string(programName) + ": write error on standard output";
    if (code != 0)
        report += ": " + std::generic_category().message(code);
    err << report + '\n';
    return false;
}

} // namespace

std::string displayName(const std::filesystem::path& file)
{
    return quoteFileName(platform::pathForDisplay(file));
}

void reportFailure(std::ostream& err, const std::filesystem::path& file, std::string_view reason)
{
    err << std::string(programName) + ": " + displayName(file) + ": " + escapeControlsOnly(reason) + '\n';
}

bool writeLine(std::ostream& out, std::ostream& err, std::string_view text, bool flushNow)
{
    errno = 0;
    out << text << '\n';
    if (flushNow)
        out.flush();
    return outputWritten(out, err);
}

bool finishOutput(std::ostream& out, std::ostream& err)
{
    if (out) {
        errno = 0;
        out.flush();
    }
    return outputWritten(out, err);
}

int writeText(std::ostream& out, std::ostream& err, std::string_view text)
{
    errno = 0;
    out << text;
    return finishOutput(out, err) ? exitSuccess : exitSomeFileFailed;
}

} // namespace ciku::cli
