#include "running_mark.h"

#include <windows.h>

TRunningMark::TRunningMark()
    // In the session's namespace, where the per-user installer runs too. A
    // second ciku opens the same mutex, which stays until the last one ends.
    : handle_(CreateMutexW(nullptr, FALSE, L"" CIKU_RUNNING_MUTEX))
{
}

TRunningMark::~TRunningMark()
{
    if (handle_)
        CloseHandle(handle_);
}
