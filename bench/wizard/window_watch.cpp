// Watches an X window from outside and prints when its picture changed: one
// line per change, the time as nanoseconds of the real-time clock (as
// `date +%s%N` prints it). Prints "ready" once watching, and ends when the
// window has not changed for QUIET_MS after a first change (or after 60 s).
//
//   window_watch WINDOW_ID|root [QUIET_MS]
//
// "root" watches the whole screen, new windows (a message box) included.
// It asks the X server to report damage (the DAMAGE extension), so it costs
// the watched program no time: no polling of the screen.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

long long nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_watch WINDOW_ID|root [QUIET_MS]\n");
        return 2;
    }
    const int quietMs = argc > 2 ? std::atoi(argv[2]) : 1000;

    Display* display = XOpenDisplay(nullptr);
    int eventBase = 0, errorBase = 0;
    if (!display || !XDamageQueryExtension(display, &eventBase, &errorBase)) {
        std::fprintf(stderr, "window_watch: no X display with the DAMAGE extension\n");
        return 1;
    }
    const std::string_view target = argv[1];
    const Window window = target == "root" ? DefaultRootWindow(display)
                                           : std::strtoul(argv[1], nullptr, 0);
    const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);

    std::vector<long long> changes;
    const long long giveUp = nowNs() + 60'000'000'000LL;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == eventBase + XDamageNotify) {
                changes.push_back(nowNs());
                // Report the next change too.
                XDamageSubtract(display, damage, None, None);
                XFlush(display);
            }
        }
        const bool quiet = poll(&connection, 1, quietMs) == 0;
        if ((quiet && !changes.empty()) || nowNs() > giveUp)
            break;
    }
    for (const long long change : changes)
        std::printf("%lld\n", change);
    XDamageDestroy(display, damage);
    XCloseDisplay(display);
    return 0;
}
