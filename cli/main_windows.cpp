// gds2emc on Windows: arguments come in as UTF-16 and are handed on as UTF-8;
// output goes out as the same UTF-8 bytes as on other systems.
#include "gds2emc.h"
#include "platform/platform.h"
#include "stop_signals.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Shows UTF-8 correctly in a console window for the run, and gives the console
// its own code page back afterwards, since the console outlives the command.
class TConsoleOutputCodePage {
public:
    TConsoleOutputCodePage() : previous_(GetConsoleOutputCP())
    {
        if (previous_ != 0)
            SetConsoleOutputCP(CP_UTF8);
    }
    ~TConsoleOutputCodePage()
    {
        if (previous_ != 0)
            SetConsoleOutputCP(previous_);
    }
    TConsoleOutputCodePage(const TConsoleOutputCodePage&) = delete;
    TConsoleOutputCodePage& operator=(const TConsoleOutputCodePage&) = delete;

private:
    UINT previous_;
};

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    ciku::platform::TTemporaryFiles& temporaryFiles = ciku::stopCleanlyOnSignals();
    // Binary mode: text mode would turn every LF into CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    const TConsoleOutputCodePage utf8Console;

    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(ciku::platform::pathForDisplay(std::filesystem::path(argv[i])));

    std::ios::sync_with_stdio(false);
    const int status = ciku::cli::runGds2emc(arguments, std::cout, std::cerr, &temporaryFiles);
    std::cout.flush();
    std::cerr.flush();
    return status;
}
