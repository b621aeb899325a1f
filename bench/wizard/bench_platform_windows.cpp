/*
 * Answers the benchmark's platform questions on Windows: both memory figures come from one
 * GetProcessMemoryInfo query, working-set bytes converted to MiB, and files open through _wfopen
 * so a path with any characters works.
 */
#include "bench_platform.h"

#include <windows.h>
#include <psapi.h>

#include <string>

namespace bench {

namespace {

// A failed query leaves the counters zeroed, so both memory figures read 0.
PROCESS_MEMORY_COUNTERS memoryCounters()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters;
}

} // namespace

double peakResidentMiB()
{
    return static_cast<double>(memoryCounters().PeakWorkingSetSize) / (1024.0 * 1024.0);
}

double currentResidentMiB()
{
    return static_cast<double>(memoryCounters().WorkingSetSize) / (1024.0 * 1024.0);
}

std::FILE* openFile(const std::filesystem::path& path, const char* mode)
{
    // Widens each byte of the mode as it stands, which keeps ASCII modes such as "rb" intact.
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(path.c_str(), wideMode.c_str());
}

bool displayAvailable()
{
    return true; // every desktop session has one
}

} // namespace bench
