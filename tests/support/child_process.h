// Runs in a child process what may end the process: a signal, a kill, a
// changed user. POSIX only.
#pragma once

#include "generation_run.h"
#include "interrupting_format.h"
#include "stop_signals.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ciku::test_support {

// Runs `body` in a child process and returns its wait status. The child ends
// with status 0 when `body` returns.
inline int inChild(const std::function<void()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        body();
        ::_exit(0);
    }
    int status = -1;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return status;
}

// In a child that treats signals as the programs do, converts a large library
// into `target` and does `interrupt` half-way; returns the wait status.
inline int interruptedRun(const std::filesystem::path& source, const std::filesystem::path& target,
                          const std::function<void()>& interrupt)
{
    return inChild([&] {
        TConversionOptions options;
        options.temporaryFiles = &stopCleanlyOnSignals();
        InterruptingFormat format(10000, interrupt);
        TReadBuffers buffers;
        ::_exit(convertLibrary(source, target, format, buffers, options).succeeded() ? 0 : 1);
    });
}

} // namespace ciku::test_support
