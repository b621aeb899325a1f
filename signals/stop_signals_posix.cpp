#include "stop_signals.h"

#include <array>
#include <csignal>
#include <system_error>
#include <thread>
#include <pthread.h>

namespace ciku {

namespace {

// Whether `signal` still does what it does by default: end the program.
bool actsByDefault(int signal)
{
    struct sigaction current{};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
           !(current.sa_flags & SA_SIGINFO);
}

// Ignores `signal` where it would end the program, so that what it stands
// for comes back as the failed write it is.
void ignoreWhereItWouldEnd(int signal)
{
    if (actsByDefault(signal))
        ::signal(signal, SIG_IGN);
}

// The signals that end a program by default and come from outside it (a
// user, a terminal, a timer, a limit), as opposed to faults of its own code.
sigset_t stoppingSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : std::array{SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGPOLL,
                                       SIGPROF, SIGVTALRM, SIGXCPU})
        sigaddset(&signals, signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        sigaddset(&signals, signal);
    return signals;
}

// Lets `signal` act on this thread as it now would: ends the program by
// default, or runs a handler set since.
void actHere(int signal)
{
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, signal);
    pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
    ::raise(signal);
    pthread_sigmask(SIG_BLOCK, &just, nullptr);
}

} // namespace

platform::TTemporaryFiles& stopCleanlyOnSignals()
{
    // Never freed: the thread below may use it until the program's last instant.
    auto* const temporaryFiles = new platform::TTemporaryFiles;

    ignoreWhereItWouldEnd(SIGXFSZ);
    ignoreWhereItWouldEnd(SIGPIPE);

    // Only those still at their default: one ignored, as under nohup, stays so.
    const sigset_t candidates = stoppingSignals();
    sigset_t stopping;
    sigemptyset(&stopping);
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
        if (sigismember(&candidates, signal) == 1 && actsByDefault(signal))
            sigaddset(&stopping, signal);
    }
    // Threads started later (Qt's among them) inherit the mask: no thread of
    // the program takes these signals but the one below, so none can end the
    // program between a temporary name's making and its recording.
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &stopping, &previous);
    try {
        std::thread([temporaryFiles, stopping] {
            for (;;) {
                int signal = 0;
                if (sigwait(&stopping, &signal) != 0)
                    continue;
                // A handler set since, or the signal ignored since: as it would act anywhere.
                if (!actsByDefault(signal)) {
                    actHere(signal);
                    continue;
                }
                // The stop, in this order: no other thread may touch a
                // temporary name any more, the names go, and the signal ends
                // the program before any thread can report a vanished file.
                temporaryFiles->removeAll([signal] { actHere(signal); });
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the signals act as they would have.
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    return *temporaryFiles;
}

} // namespace ciku
