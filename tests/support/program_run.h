// Runs the built gds2emc as a user would, in a child process that can be
// given limits first, and keeps how it ended and what it said.
#pragma once

#include "library_builder.h"

#include <functional>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ciku::test_support {

struct ProgramRun {
    int status = -1; // the exit status; -1 when ended by a signal
    int signal = 0;  // the signal that ended it, if one did
    std::string err;
};

// A copy of the built gds2emc in `folder`, for a run as another user: the
// build folder may be out of that user's reach (a clone in a folder of mode
// 0700, such as one under /root).
inline std::filesystem::path programCopyIn(const std::filesystem::path& folder)
{
    const std::filesystem::path copy = folder / "gds2emc";
    std::filesystem::copy_file(CIKU_GDS2EMC_PROGRAM, copy, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
    return copy;
}

// `prepare` runs in the child just before the program starts (limits, signal
// dispositions, another user); `whileRunning` in the test, with the child's
// id. `program` is the built gds2emc unless a copy is given.
inline ProgramRun runProgram(std::vector<std::string> arguments, const std::filesystem::path& errFile,
                             const std::function<void()>& prepare = {},
                             const std::function<void(pid_t)>& whileRunning = {},
                             const std::filesystem::path& program = CIKU_GDS2EMC_PROGRAM)
{
    arguments.insert(arguments.begin(), program.string());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (err < 0 || out < 0 || ::dup2(err, 2) < 0 || ::dup2(out, 1) < 0)
            ::_exit(126);
        if (prepare)
            prepare();
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (whileRunning)
        whileRunning(child);
    int status = 0;
    ::waitpid(child, &status, 0);
    ProgramRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.err = readFile(errFile);
    return run;
}

} // namespace ciku::test_support
