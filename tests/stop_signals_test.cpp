// What the programs' stop handling (signals/stop_signals.h) leaves behind
// when a run is stopped: no temporary file, the old target as it was; and a
// hang-up that is ignored (nohup) stays ignored. POSIX signals.
#include "child_process.h"
#include "entry_oracle.h"
#include "library_builder.h"
#include "platform/platform.h"
#include "stop_signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace ciku {
namespace {

using testing::inChild;
using testing::interruptedRun;
using testing::ScratchFolder;
using Naming = platform::TReplacementFile::TNaming;

// Enough records for several written blocks, so that a run can be stopped half-way.
std::string largeLibrary()
{
    testing::LibraryBuilder builder;
    for (std::size_t i = 0; i < 30000; ++i)
        builder.record("word" + std::to_string(i), "meaning of the word");
    return builder.bytes();
}

// Sends `signal` to the whole process, as kill and a terminal do, and waits
// for it to act.
void sendToProcess(int signal)
{
    ::kill(::getpid(), signal);
    ::sleep(10);
}

class StoppingSignal : public ::testing::TestWithParam<int> {};

TEST_P(StoppingSignal, LeavesNoTemporaryFileAndTheOldTarget)
{
    const int signal = GetParam();
    ScratchFolder folder;
    testing::writeFile(folder / "lib.gds", largeLibrary());
    testing::writeFile(folder / "old.emc", "old");
    for (const char* target : {"old.emc", "new.emc"}) {
        const int status = interruptedRun(folder / "lib.gds", folder / target, [&] { sendToProcess(signal); });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << target << ": status " << status;
    }

    // The same with a named temporary file, which must be removed, and
    // while another thread runs, as Qt's do in the wizard.
    const int status = inChild([&] {
        platform::TReplacementFile file(&stopCleanlyOnSignals());
        std::thread other([] { ::sleep(10); });
        if (file.create(folder / "old.emc", true, Naming::named) || file.write("partial"))
            ::_exit(2);
        sendToProcess(signal);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "named: status " << status;

    EXPECT_EQ(folder.listing(), "lib.gds old.emc");
    EXPECT_EQ(testing::readFile(folder / "old.emc"), "old");
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppingSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(PosixInterruptions, IgnoredHangUpLetsTheRunFinish)
{
    ScratchFolder folder;
    const std::string library = largeLibrary();
    testing::writeFile(folder / "lib.gds", library);
    const int status = inChild([&] {
        ::signal(SIGHUP, SIG_IGN); // as under nohup
        TConversionOptions options;
        options.temporaryFiles = &stopCleanlyOnSignals();
        testing::InterruptingFormat format(10000, [] { ::kill(::getpid(), SIGHUP); });
        TReadBuffers buffers;
        ::_exit(convertLibrary(folder / "lib.gds", folder / "out.emc", format, buffers, options).succeeded() ? 0 : 1);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(testing::readFile(folder / "out.emc") == oracle::importFileFor(library));
}

} // namespace
} // namespace ciku
