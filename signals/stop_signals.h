// How the programs (gds2emc, ciku) stop when the user stops them, without
// leaving a temporary file behind. Process-wide policy, so a program calls
// it first thing in main; the conversion library itself never touches signals.
#pragma once

#include "platform/platform.h"

namespace ciku {

// Call before any thread starts. POSIX: holds back, in every thread, each
// signal that would end the program from outside it (SIGHUP, SIGINT,
// SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGPOLL, SIGPROF, SIGVTALRM,
// SIGXCPU and the real-time ones; one ignored, as under nohup, stays
// ignored), and takes them on a thread of its own, which removes the
// temporary files recorded in the returned list and then ends the program as
// the signal would, before any other thread can touch a recorded name again
// (see TTemporaryFiles::removeAll). Also ignores SIGXFSZ and SIGPIPE, so that
// a write past the file size limit or to a reader that went away fails with
// its reason instead of ending the program without a word. Windows: a
// console's Ctrl+C or close removes the recorded files before the program
// ends. The list lives as long as the program.
platform::TTemporaryFiles& stopCleanlyOnSignals();

} // namespace ciku
