#include "stop_signals.h"

#include <windows.h>

namespace ciku {

namespace {

// The console calls back without a context; set once, before any run.
platform::TTemporaryFiles* stoppedRunFiles = nullptr;

BOOL WINAPI removeTemporaryFiles(DWORD)
{
    if (stoppedRunFiles)
        stoppedRunFiles->removeAll();
    return FALSE; // the default handler then ends the program
}

} // namespace

platform::TTemporaryFiles& stopCleanlyOnSignals()
{
    // Never freed: the console may call back until the program's last instant.
    auto* const temporaryFiles = new platform::TTemporaryFiles;
    stoppedRunFiles = temporaryFiles;
    SetConsoleCtrlHandler(removeTemporaryFiles, TRUE);
    return *temporaryFiles;
}

} // namespace ciku
