#include "stop_signals.h"

#include <array>
#include <csignal>
#include <system_error>
#include <thread>
#include <pthread.h>

namespace ciku {

platform::TTemporaryFiles& stopCleanlyOnSignals()
{
    // Never freed: the thread below may use it until the program's last instant.
    auto* const temporaryFiles = new platform::TTemporaryFiles;

    struct sigaction current{};
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        ::signal(SIGXFSZ, SIG_IGN);

    sigset_t stopping;
    sigemptyset(&stopping);
    for (const int signal : std::array{SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
            !(current.sa_flags & SA_SIGINFO))
            sigaddset(&stopping, signal);
    }
    // Threads started later (Qt's among them) inherit the mask: no thread of
    // the program takes these signals but the one below, so none can end the
    // program between a temporary name's making and its recording.
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &stopping, &previous);
    try {
        std::thread([temporaryFiles, stopping] {
            int signal = 0;
            while (sigwait(&stopping, &signal) != 0) {
            }
            temporaryFiles->removeAll();
            // Let the signal do what it does by default, now that the files are gone.
            sigset_t just;
            sigemptyset(&just);
            sigaddset(&just, signal);
            ::signal(signal, SIG_DFL);
            pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
            ::raise(signal);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the signals act as they would have.
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    return *temporaryFiles;
}

} // namespace ciku
