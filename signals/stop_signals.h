// How the programs (gds2emc, ciku) stop when the user stops them, without
// leaving a temporary file behind. Process-wide policy, so a program calls
// it first thing in main; the conversion library itself never touches signals.
#pragma once

#include "platform/platform.h"

namespace ciku {

// Call before any thread starts. POSIX: holds back the signals that stop a
// program (SIGHUP, SIGINT, SIGQUIT, SIGTERM, each where it would end the
// program: one ignored, as under nohup, stays ignored) in every thread, and
// takes them on a thread of its own, which removes the temporary files
// recorded in the returned list and then ends the program as the signal
// would. Also ignores SIGXFSZ, so that a write past the file size limit fails
// with a reason instead of ending the program without a word. Windows: a
// console's Ctrl+C or close removes the recorded files before the program
// ends. The list lives as long as the program.
platform::TTemporaryFiles& stopCleanlyOnSignals();

} // namespace ciku
