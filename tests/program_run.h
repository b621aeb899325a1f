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

namespace ciku::testing {

struct ProgramRun {
    int status = -1; // the exit status; -1 when ended by a signal
    int signal = 0;  // the signal that ended it, if one did
    std::string err;
};

// `prepare` runs in the child just before the program starts (limits, signal
// dispositions); `whileRunning` in the test, with the child's id.
inline ProgramRun runProgram(std::vector<std::string> arguments, const std::filesystem::path& errFile,
                             const std::function<void()>& prepare = {},
                             const std::function<void(pid_t)>& whileRunning = {})
{
    arguments.insert(arguments.begin(), CIKU_GDS2EMC_PROGRAM);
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

} // namespace ciku::testing
