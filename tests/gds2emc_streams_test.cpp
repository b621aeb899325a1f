// gds2emc's output streams: its own, failing; files written to standard output,
// pipes and terminals; the built program under limits.
#include "gds2emc.h"
#include "anki_reader.h"
#include "formats/emc_file.h"
#include "command_run.h"
#include "entry_oracle.h"
#include "gds2emc_fixture.h"
#include "library_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <streambuf>
#include <string_view>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace ciku {
namespace {

using test_support::CommandRun;
using test_support::Gds2emc;
using test_support::LibraryBuilder;
using test_support::ScratchFolder;
using test_support::gbkWordLibrary;
using test_support::onWindows;
using test_support::runCommand;

namespace fs = std::filesystem;

// Standard output as a program sees it: text arrives only when flushed or when
// the buffer fills, and after `room` bytes writes fail as on a full disk.
class OutputBuffer : public std::streambuf {
public:
    explicit OutputBuffer(std::size_t room = 1 << 20) : room_(room) { setp(buffer_, buffer_ + sizeof buffer_); }

    std::string arrived;
    std::vector<std::string> atFlushes; // what had arrived at each flush

protected:
    int_type overflow(int_type c) override
    {
        if (!deliver())
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override
    {
        if (!deliver())
            return -1;
        atFlushes.push_back(arrived);
        return 0;
    }

private:
    bool deliver()
    {
        const std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
        if (arrived.size() + pending.size() > room_) {
            errno = ENOSPC;
            return false;
        }
        arrived += pending;
        setp(buffer_, buffer_ + sizeof buffer_);
        return true;
    }

    char buffer_[64];
    std::size_t room_;
};

struct BufferedRun {
    int status;
    std::string err;
};

BufferedRun runInto(OutputBuffer& buffer, const std::vector<std::string>& arguments)
{
    std::ostream out(&buffer);
    std::ostringstream err;
    const int status = cli::runGds2emc(arguments, out, err);
    return {status, err.str()};
}

TEST_F(Gds2emc, ReportsAFailedWriteOfItsOutput)
{
    const std::string fullDisk = "gds2emc: write error on standard output: No space left on device\n";
    const std::vector<std::pair<std::vector<std::string>, std::size_t>> cases = {
        {{"--help"}, 0},
        {{"--version"}, 10},
        {{"--title", path("lib.gds")}, 0},
        {{"--list", path("lib.gds")}, 0},
        {{"--list", path("lib.gds")}, 12}, // fails within the entries
        {{path("lib.gds")}, 0},
    };
    for (const auto& [arguments, room] : cases) {
        OutputBuffer full(room);
        const BufferedRun run = runInto(full, arguments);
        EXPECT_EQ(run.status, 1) << arguments.front() << " " << room;
        EXPECT_EQ(run.err, fullDisk) << arguments.front() << " " << room;
    }
}

TEST_F(Gds2emc, FlushesEachReportAndStopsWhenNoneCanBeWritten)
{
    test_support::writeFile(folder / "more.gds", LibraryBuilder().record("pear", "n.").bytes());
    const std::string first = path("lib.emc") + ": 2 entries\n";
    const std::string second = path("more.emc") + ": 1 entry\n";

    OutputBuffer terminal;
    const BufferedRun run = runInto(terminal, {path("lib.gds"), path("missing.gds"), path("more.gds")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(terminal.atFlushes, (std::vector<std::string>{first, first + second}));

    // Once nobody can read the reports, the batch goes no further.
    fs::remove(folder / "lib.emc");
    fs::remove(folder / "more.emc");
    OutputBuffer full(0);
    EXPECT_EQ(runInto(full, {path("lib.gds"), path("more.gds")}).status, 1);
    EXPECT_EQ(folder.listing(), "lib.emc lib.gds more.gds");
}

// The built gds2emc itself: its standard output is a real descriptor, whose
// failures only the program can notice.
#ifdef _WIN32
TEST(Gds2emcProgramOutput, ReportsFailedWrites)
{
    GTEST_SKIP() << "needs /dev/full, pipes and fork; the Windows tests start gds2emc.exe themselves";
}
#else
class Gds2emcProgramOutput : public ::testing::Test {
protected:
    struct Run {
        int status; // -1 when ended by a signal
        std::string err;
    };

    // Exit status of a child whose `prepare` failed.
    static constexpr int notPrepared = 125;

    // Starts gds2emc with `out` as its standard output (-1: closed) and SIGPIPE
    // ignored, as callers such as Python's subprocess leave it; `prepare` runs
    // in the child first.
    Run run(std::vector<std::string> arguments, int out, const std::function<bool()>& prepare = {})
    {
        arguments.insert(arguments.begin(), CIKU_GDS2EMC_PROGRAM);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const std::string errPath = (folder / "err").string();

        const pid_t child = fork();
        if (child == 0) {
            signal(SIGPIPE, SIG_IGN);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err < 0 || dup2(err, 2) < 0 || close(err) < 0 || (out < 0 ? close(1) : dup2(out, 1)) < 0)
                _exit(126);
            if (prepare && !prepare())
                _exit(notPrepared);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test_support::readFile(errPath)};
    }

    Gds2emcProgramOutput()
    {
        LibraryBuilder library;
        for (int i = 0; i < 5000; ++i)
            library.record("word" + std::to_string(i), "meaning");
        test_support::writeFile(folder / "lib.gds", library.bytes());
    }

    std::string path(std::string_view name) const { return (folder / name).string(); }

    ScratchFolder folder;
};

TEST_F(Gds2emcProgramOutput, ReportsAFullDisk)
{
    const int full = open("/dev/full", O_WRONLY);
    if (full < 0)
        GTEST_SKIP() << "no /dev/full here";
    const std::string reason = "gds2emc: write error on standard output: No space left on device\n";
    const std::vector<std::vector<std::string>> cases = {
        {"--version"}, {"--help"}, {"--title", path("lib.gds")}, {path("lib.gds")}};
    for (const auto& arguments : cases) {
        const Run result = run(arguments, full);
        EXPECT_EQ(result.status, 1) << arguments.front();
        EXPECT_EQ(result.err, reason) << arguments.front();
    }
    close(full);
}

TEST_F(Gds2emcProgramOutput, ReportsAClosedPipeAndAClosedOutput)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    const Run broken = run({"--list", path("lib.gds")}, ends[1]);
    close(ends[1]);
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.err, "gds2emc: write error on standard output: Broken pipe\n");

    const Run closed = run({"--version"}, -1);
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.err, "gds2emc: write error on standard output: Bad file descriptor\n");
}

// A reader that goes away (`gds2emc -o - ... | head -c 100`, SIGPIPE at its
// default) is a failed write like any other: reported, status 1, and nothing
// left among the temporary files, whatever the format.
TEST_F(Gds2emcProgramOutput, AReaderThatGoesAwayIsAFailedWriteAndLeavesNothing)
{
    LibraryBuilder library;
    for (int i = 0; i < 30000; ++i)
        library.record("word" + std::to_string(i), "meaning of the word " + std::to_string(i));
    test_support::writeFile(folder / "big.gds", library.bytes());
    ScratchFolder temporary;
    for (const char* format : {"--to=emc", "--to=apkg", "--to=anki", "--to=words", "--to=tsv"}) {
        for (const std::size_t wanted : {std::size_t{0}, std::size_t{100}}) {
            SCOPED_TRACE(std::string(format) + " into a reader of " + std::to_string(wanted) + " bytes");
            int ends[2];
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0); // the child keeps no reading end
            std::thread reader([&] {
                char buffer[100];
                for (std::size_t got = 0; got < wanted;) {
                    const ssize_t count = read(ends[0], buffer, wanted - got);
                    if (count <= 0)
                        break;
                    got += static_cast<std::size_t>(count);
                }
                close(ends[0]);
            });
            const Run result = run({format, "-o", "-", path("big.gds")}, ends[1], [&] {
                signal(SIGPIPE, SIG_DFL);
                return setenv("TMPDIR", temporary.path().c_str(), 1) == 0;
            });
            reader.join();
            close(ends[1]);
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, "gds2emc: -: Broken pipe\n");
            EXPECT_EQ(temporary.listing(), "");
        }
    }
}

TEST_F(Gds2emcProgramOutput, SeesTargetsThroughASecondMountOfTheFolder)
{
    fs::create_directory(folder / "real");
    fs::create_directory(folder / "bound");
    fs::copy_file(folder / "lib.gds", folder / "real" / "x.gds");
    // The folder mounted a second time, in a mount namespace of the child's own.
    const auto bindFolder = [this] {
        return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mount(path("real").c_str(), path("bound").c_str(), nullptr, MS_BIND, nullptr) == 0;
    };
    const int null = open("/dev/null", O_WRONLY);
    const Run batch = run({path("real/x.gds"), path("bound/x.gds")}, null, bindFolder);
    const Run intoItself = run({"-o", path("bound/x.gds"), path("real/x.gds")}, null, bindFolder);
    close(null);
    if (batch.status == notPrepared)
        GTEST_SKIP() << "cannot mount a folder twice here (needs root)";
    EXPECT_EQ(batch.status, 1);
    EXPECT_EQ(batch.err, "gds2emc: " + path("bound/x.gds") + ": skipped: its target " + path("bound/x.emc") +
                             " is also the target of " + path("real/x.gds") + "\n");
    EXPECT_EQ(intoItself.status, 1);
    EXPECT_EQ(intoItself.err, "gds2emc: " + path("bound/x.gds") + ": the target is the source library itself\n");
    EXPECT_EQ(test_support::readFile(folder / "real" / "x.gds"), test_support::readFile(folder / "lib.gds"));
}

// Everything that can be read from `descriptor` now, without waiting.
std::string readAvailable(int descriptor)
{
    std::string text;
    char buffer[4096];
    ssize_t count = 0;
    while ((count = read(descriptor, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(count));
    return text;
}

TEST_F(Gds2emcProgramOutput, WritesAnAnkiFileToStandardOutputToo)
{
    test_support::writeFile(folder / "cn.gds",
                       LibraryBuilder().titleFirstPart("cn").record("word", "\xB4\xCA\xBF\xE2").bytes());
    ASSERT_EQ(runCommand({"--to=anki", "-o", path("ref.txt"), path("cn.gds")}).status, 0);
    test_support::writeFile(folder / "log.txt", "");
    const int log = open(path("log.txt").c_str(), O_WRONLY | O_APPEND);
    const Run result = run({"--to=anki", "-o", "-", path("cn.gds")}, log);
    close(log);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(test_support::readFile(folder / "log.txt"), test_support::readFile(folder / "ref.txt"));
}

// Every format that holds several libraries writes the same bytes to a
// stream as to a file, the package too (built aside, then handed on).
TEST_F(Gds2emcProgramOutput, WritesEveryFormatToStandardOutputAsToAFile)
{
    test_support::writeFile(folder / "a.gds",
                       LibraryBuilder().titleFirstPart("A").record("word", "\xB4\xCA\xBF\xE2").bytes());
    test_support::writeFile(folder / "b.gds", LibraryBuilder().titleFirstPart("B").record("  ", "x").record("w", "y").bytes());
    for (const char* format : {"--to=apkg", "--to=words", "--to=tsv", "--to=anki"}) {
        SCOPED_TRACE(format);
        ASSERT_EQ(runCommand({format, "-o", path("ref"), path("a.gds"), path("b.gds")}).status, 0);
        test_support::writeFile(folder / "log", "");
        const int log = open(path("log").c_str(), O_WRONLY | O_APPEND);
        const Run result = run({format, "-o", "-", path("a.gds"), path("b.gds")}, log);
        close(log);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(test_support::readFile(folder / "log") == test_support::readFile(folder / "ref"));
    }
}

// A library named again (through a link, or spelled otherwise) goes in once,
// into a stream as into a file: the later namings are skipped and reported,
// and the target holds what the library alone gives.
TEST_F(Gds2emcProgramOutput, TakesEachLibraryOnceIntoAFileAndAStream)
{
    test_support::writeFile(folder / "a.gds", LibraryBuilder().titleFirstPart("A").record("word", "meaning").bytes());
    fs::create_symlink("a.gds", folder / "link.gds");
    const std::string skipped = "gds2emc: " + path("link.gds") + ": skipped: it is the same library as " +
                                path("a.gds") + "\ngds2emc: " + path("./a.gds") +
                                ": skipped: it is the same library as " + path("a.gds") + "\n";
    for (const char* format : {"--to=apkg", "--to=words"}) {
        ASSERT_EQ(runCommand({format, "-o", path("once"), path("a.gds")}).status, 0);
        const std::string once = test_support::readFile(folder / "once");
        for (const bool intoStream : {false, true}) {
            SCOPED_TRACE(std::string(format) + (intoStream ? " into a stream" : " into a file"));
            test_support::writeFile(folder / "out", "");
            const int out = open(intoStream ? path("out").c_str() : "/dev/null", O_WRONLY | O_APPEND);
            const Run result = run(
                {format, "-o", intoStream ? "-" : path("out"), path("a.gds"), path("link.gds"), path("./a.gds")}, out);
            close(out);
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, skipped);
            EXPECT_TRUE(test_support::readFile(folder / "out") == once);
        }
    }
}

TEST_F(Gds2emcProgramOutput, WritesStreamsAsStreamsNeverReplacingThem)
{
    test_support::writeFile(folder / "cn.gds", LibraryBuilder().record("word", "\xB4\xCA\xBF\xE2").bytes());
    const std::string library = test_support::readFile(folder / "cn.gds");
    ASSERT_EQ(runCommand({"-o", path("ref.emc"), path("cn.gds")}).status, 0);
    const std::string importFile = test_support::readFile(folder / "ref.emc");
    fs::create_symlink("/dev/stdout", folder / "link.emc");
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    const std::string earlier = "an earlier line\n";

    // Where the import file should arrive: standard output appending to a
    // log (`gds2emc ... >> log`), standard output into a pipe, descriptor 3
    // appending to the log, a named pipe, or standard output appending to
    // the library itself.
    enum class Into { log, pipe, descriptor3, fifo, library };
    struct Case {
        std::vector<std::string> arguments;
        Into into;
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"-o", "/dev/stdout", path("cn.gds")}, Into::log, 0, ""},
        {{"-o", "-", path("cn.gds")}, Into::log, 0, ""},
        {{"-o", "/dev/stdout", path("cn.gds")}, Into::pipe, 0, ""},
        {{"--output=-", path("cn.gds")}, Into::pipe, 0, ""},
        {{"-o", path("link.emc"), path("cn.gds")}, Into::log, 0, ""},
        {{"-o", "/dev/fd/3", path("cn.gds")}, Into::descriptor3, 0, ""},
        {{"-o", path("fifo"), path("cn.gds")}, Into::fifo, 0, ""},
        {{"-o", "/dev/fd/9", path("cn.gds")}, Into::log, 1, "gds2emc: /dev/fd/9: Bad file descriptor\n"},
        {{"-o", "/dev/stdout", path("cn.gds")}, Into::library, 1,
         "gds2emc: /dev/stdout: the target is the source library itself\n"},
    };
    for (const Case& c : cases) {
        const std::string name = ::testing::PrintToString(c.arguments);
        test_support::writeFile(folder / "log.txt", earlier);
        const int log = open(path("log.txt").c_str(), O_WRONLY | O_APPEND);
        const int null = open("/dev/null", O_WRONLY);
        const int libraryAppend = open(path("cn.gds").c_str(), O_WRONLY | O_APPEND);
        const int fifo = open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);

        int out = log;
        // The child keeps only what a shell would give it.
        std::function<bool()> prepare = [] { return close_range(3, ~0U, 0) == 0; };
        switch (c.into) {
        case Into::pipe:
            out = pipeEnds[1];
            break;
        case Into::descriptor3:
            out = null;
            prepare = [log] { return dup2(log, 3) == 3 && close_range(4, ~0U, 0) == 0; };
            break;
        case Into::fifo:
            out = null;
            break;
        case Into::library:
            out = libraryAppend;
            break;
        case Into::log:
            break;
        }
        const Run result = run(c.arguments, out, prepare);
        close(pipeEnds[1]);
        const std::string piped = readAvailable(pipeEnds[0]);
        const std::string fromFifo = readAvailable(fifo);
        for (const int descriptor : {log, null, libraryAppend, fifo, pipeEnds[0]})
            close(descriptor);

        EXPECT_EQ(result.status, c.status) << name << ": " << result.err;
        EXPECT_EQ(result.err, c.err) << name;
        const bool written = c.status == 0;
        const std::string arrived = c.into == Into::pipe ? piped : c.into == Into::fifo ? fromFifo : "";
        const bool intoLog = c.into == Into::log || c.into == Into::descriptor3;
        EXPECT_EQ(test_support::readFile(folder / "log.txt"), earlier + (written && intoLog ? importFile : "")) << name;
        EXPECT_EQ(arrived, written && !intoLog ? importFile : "") << name;
        EXPECT_EQ(test_support::readFile(folder / "cn.gds"), library) << name;
        EXPECT_TRUE(fs::is_symlink(folder / "link.emc")) << name;
    }
}

// A file written to a terminal would act on it: an escape sequence in a word
// could set the clipboard (OSC 52) or clear the screen, and GBK bytes in
// 0x80-0x9F are controls to 8-bit terminals. So a terminal as target is
// refused with a hint, and gets nothing; --list still shows the entries,
// escaped. Pipes and files stay byte-exact (above).
TEST_F(Gds2emcProgramOutput, RefusesToWriteAFileToATerminal)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        GTEST_SKIP() << "no pseudo-terminal here";
    const std::string terminalName = ptsname(master);
    const int terminal = open(terminalName.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0) << terminalName;
    ASSERT_EQ(fcntl(master, F_SETFL, O_NONBLOCK), 0);
    test_support::writeFile(folder / "esc.gds",
                       LibraryBuilder().record("w\x1b]52;c;aGk=\x07x", "m\x1b[2Jy \xB4\x80").bytes());
    const int null = open("/dev/null", O_WRONLY);
    const std::string refusal =
        ": refusing to write the file to a terminal: use --list to read the entries, or redirect the output\n";

    struct Case {
        std::vector<std::string> arguments;
        int out;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"-o", "-", path("esc.gds")}, terminal, "gds2emc: -" + refusal},
        {{"--to=anki", "-o", "-", path("esc.gds")}, terminal, "gds2emc: -" + refusal},
        {{"-o", "/dev/stdout", path("esc.gds")}, terminal, "gds2emc: /dev/stdout" + refusal},
        {{"-o", terminalName, path("esc.gds")}, null, "gds2emc: " + terminalName + refusal},
    };
    for (const Case& c : cases) {
        const std::string name = ::testing::PrintToString(c.arguments);
        const Run result = run(c.arguments, c.out);
        EXPECT_EQ(result.status, 1) << name;
        EXPECT_EQ(result.err, c.err) << name;
        EXPECT_EQ(readAvailable(master), "") << name;
    }
    const Run listed = run({"--list", path("esc.gds")}, terminal);
    EXPECT_EQ(listed.status, 0) << listed.err;
    const std::string shown = readAvailable(master);
    EXPECT_NE(shown.find("w\\x1b]52;c;aGk=\\x07x"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
    for (const int descriptor : {terminal, master, null})
        close(descriptor);
}

// What a format counts (an Anki file's entries with bytes that are not GBK)
// is reported for a file written to standard output too: on standard error,
// which leaves the file alone on standard output.
TEST_F(Gds2emcProgramOutput, ReportsTheFormatsCountOnStandardErrorForStandardOutput)
{
    test_support::writeFile(folder / "bad.gds", LibraryBuilder().record("ok", "fine").record("bad", "\xFF").bytes());
    const CommandRun toFile = runCommand({"--to=anki", "-o", path("ref.txt"), path("bad.gds")});
    const std::string counted = ": 2 entries, 1 with bytes that are not GBK, written as U+FFFD\n";
    ASSERT_EQ(toFile.out, path("ref.txt") + counted);
    ASSERT_EQ(runCommand({"-o", path("ref.emc"), path("bad.gds")}).status, 0);

    struct Case {
        std::vector<std::string> arguments;
        std::string err;
        const char* reference;
    };
    const std::vector<Case> cases = {
        {{"--to=anki", "-o", "-", path("bad.gds")}, "gds2emc: -" + counted, "ref.txt"},
        {{"--to=anki", "-o", "/dev/stdout", path("bad.gds")}, "gds2emc: /dev/stdout" + counted, "ref.txt"},
        {{"-o", "-", path("bad.gds")}, "", "ref.emc"}, // the import file keeps the bytes: nothing to count
    };
    for (const Case& c : cases) {
        const std::string name = ::testing::PrintToString(c.arguments);
        const int out = open(path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const Run result = run(c.arguments, out);
        close(out);
        EXPECT_EQ(result.status, 0) << name << ": " << result.err;
        EXPECT_EQ(result.err, c.err) << name;
        EXPECT_TRUE(test_support::readFile(folder / "out") == test_support::readFile(folder / c.reference)) << name;
    }
}

// Under a tight limit, as prlimit sets it: a clean failure with its reason,
// or the right text; never an abort, and never U+FFFD for text that decodes.
TEST_F(Gds2emcProgramOutput, FailsCleanlyUnderLimits)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
    const std::string gbkWordLibrary = "\xB4\xCA\xBF\xE2"; // 词库
    test_support::writeFile(folder / "cn.gds",
                       LibraryBuilder().titleFirstPart(gbkWordLibrary).record("word", gbkWordLibrary).bytes());
    struct Limit {
        const char* name;
        int resource;
        rlim_t value;
    };
    const std::vector<Limit> limits = {
        {"8 MiB of address space", RLIMIT_AS, rlim_t{8} << 20},
        {"4 open files", RLIMIT_NOFILE, 4}, // one beyond standard input, output and error
    };
    const std::vector<std::pair<std::string, std::string>> commands = {
        {"--title", "词库\n"},
        {"--list", "word\t词库\n"},
    };
    for (const Limit& limit : limits) {
        for (const auto& [option, text] : commands) {
            const auto limited = [&limit] {
                // Only what a shell gives a command stays open (0, 1 and 2).
                const rlimit value{limit.value, limit.value};
                return close_range(3, ~0U, 0) == 0 && setrlimit(limit.resource, &value) == 0;
            };
            const int out = open(path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const Run result = run({option, path("cn.gds")}, out, limited);
            close(out);
            const std::string printed = test_support::readFile(folder / "out");
            if (result.status == 0) {
                EXPECT_EQ(printed, text) << limit.name << " " << option;
                EXPECT_EQ(result.err, "") << limit.name << " " << option;
                continue;
            }
            EXPECT_EQ(result.status, 1) << limit.name << " " << option << ": " << result.err;
            EXPECT_EQ(result.err.rfind("gds2emc: " + path("cn.gds") + ": ", 0), 0u) << limit.name << " " << option;
            EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
            EXPECT_EQ(printed.find("\xEF\xBF\xBD"), std::string::npos) << limit.name << " " << option;
        }
    }
}

TEST_F(Gds2emcProgramOutput, UsageErrorsExitWithTwo)
{
    const int null = open("/dev/null", O_WRONLY);
    EXPECT_EQ(run({"--frobnicate"}, null).status, 2);
    close(null);
}
#endif

} // namespace
} // namespace ciku
