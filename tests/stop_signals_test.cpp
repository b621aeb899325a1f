// What the programs' stop handling (signals/stop_signals.h) leaves behind
// when a run is stopped: no temporary file, the old target as it was; and a
// hang-up that is ignored (nohup) stays ignored. POSIX signals.
#include "child_process.h"
#include "entry_oracle.h"
#include "anki_package_reader.h"
#include "formats/anki_package_file.h"
#include "library_builder.h"
#include "platform/platform.h"
#include "stop_signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>
#include <thread>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace ciku {
namespace {

using test_support::inChild;
using test_support::interruptedRun;
using test_support::ScratchFolder;
using Naming = platform::TReplacementFile::TNaming;

// Enough records for several written blocks, so that a run can be stopped half-way.
std::string largeLibrary()
{
    test_support::LibraryBuilder builder;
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
    test_support::writeFile(folder / "lib.gds", largeLibrary());
    test_support::writeFile(folder / "old.emc", "old");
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
    EXPECT_EQ(test_support::readFile(folder / "old.emc"), "old");
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppingSignal,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGXCPU),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// A signal from outside lands while the run works on: here the run sends it
// at one of the package's edges and goes on at once. The program ends by the
// signal (or, had the run got there first, with the whole package, which
// it may also have moved into place when the signal ends it), never
// with a failure of its own making, and nothing is left behind: no scratch
// file among the temporary files, no temporary file beside the target, the
// old target as it was.
TEST(PosixInterruptions, PackageStoppedAtItsEdgesEndsByTheSignalAndLeavesNothing)
{
    using Moment = test_support::InterruptingFormat::TMoment;
    struct Case {
        const char* name;
        Moment moment;
        int signal;
    };
    const std::vector<Case> cases = {
        {"SIGINT as the scratch files are made", Moment::afterHeader, SIGINT},
        {"SIGTERM half-way through the entries", Moment::entry, SIGTERM},
        {"SIGTERM as the database is closed and zipped", Moment::finishing, SIGTERM},
        {"SIGTERM as the package is handed on", Moment::handingOn, SIGTERM},
        {"SIGUSR1 as the database is closed and zipped", Moment::finishing, SIGUSR1},
        {"SIGALRM as the scratch files are made", Moment::afterHeader, SIGALRM},
    };
    ScratchFolder folder;
    ScratchFolder temporary;
    test_support::writeFile(folder / "lib.gds", largeLibrary());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A race between the stop and the run: a few tries each.
        for (int attempt = 0; attempt < 4; ++attempt) {
            test_support::writeFile(folder / "out.apkg", "old");
            const int status = inChild([&] {
                ::setenv("TMPDIR", temporary.path().c_str(), 1);
                TConversionOptions options;
                options.temporaryFiles = &stopCleanlyOnSignals();
                test_support::InterruptingFormat format(std::make_unique<TAnkiPackageFormat>(options.temporaryFiles),
                                                   c.moment, [&] { ::kill(::getpid(), c.signal); }, 15000);
                TReadBuffers buffers;
                const bool done = convertLibrary(folder / "lib.gds", folder / "out.apkg", format, buffers, options)
                                      .succeeded();
                ::_exit(done ? 0 : 1);
            });
            const bool stopped = WIFSIGNALED(status) && WTERMSIG(status) == c.signal;
            const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            EXPECT_TRUE(stopped || finished) << "status " << status;
            // The signal is taken by a thread of its own: the run may move
            // the whole package into place just before the stop ends it.
            const bool old = test_support::readFile(folder / "out.apkg") == "old";
            if (finished || !old) {
                EXPECT_EQ(test_support::readAnkiPackage(folder / "out.apkg").notes.size(), 30000u);
            }
            EXPECT_EQ(temporary.listing(), "");
            EXPECT_EQ(folder.listing(), "lib.gds out.apkg");
        }
    }
}

TEST(PosixInterruptions, IgnoredHangUpLetsTheRunFinish)
{
    ScratchFolder folder;
    const std::string library = largeLibrary();
    test_support::writeFile(folder / "lib.gds", library);
    const int status = inChild([&] {
        ::signal(SIGHUP, SIG_IGN); // as under nohup
        TConversionOptions options;
        options.temporaryFiles = &stopCleanlyOnSignals();
        test_support::InterruptingFormat format(10000, [] { ::kill(::getpid(), SIGHUP); });
        TReadBuffers buffers;
        ::_exit(convertLibrary(folder / "lib.gds", folder / "out.emc", format, buffers, options).succeeded() ? 0 : 1);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(test_support::readFile(folder / "out.emc") == oracle::importFileFor(library));
}

} // namespace
} // namespace ciku
