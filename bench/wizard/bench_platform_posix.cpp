/*
 * Answers the benchmark's platform questions on POSIX systems: memory from getrusage and
 * /proc/self/statm, files through fopen on the path's own bytes, and a display when DISPLAY,
 * WAYLAND_DISPLAY or QT_QPA_PLATFORM is set.
 */
#include "bench_platform.h"

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>

namespace bench {

double peakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
}

double currentResidentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    statm >> pages >> resident;
    // The second field of statm is resident pages, counted here as 4096-byte pages.
    return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

std::FILE* openFile(const std::filesystem::path& path, const char* mode)
{
    return std::fopen(path.c_str(), mode);
}

bool displayAvailable()
{
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM");
}

} // namespace bench
