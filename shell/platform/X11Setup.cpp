/*
 * Prepares Xlib once per process and swaps in an error handler that counts each protocol error,
 * prints the first eight to stderr and returns, so the process goes on.
 */
#include "shell/platform/X11Setup.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>

namespace Felu::Platform {

namespace {

constexpr int kLoggedErrorLimit = 8; // later errors are only counted
constexpr int kErrorTextCapacity = 256;

std::atomic<int> errorCount{0};
std::atomic<bool> prepared{false};

int lenientErrorHandler(Display* display, XErrorEvent* event)
{
    const int seen = ++errorCount;
    if (seen <= kLoggedErrorLimit && display != nullptr && event != nullptr) {
        char text[kErrorTextCapacity] = {};
        // The buffer starts zeroed and one byte is held back, so the text stays terminated.
        XGetErrorText(display, event->error_code, text, kErrorTextCapacity - 1);
        std::fprintf(stderr, "X error ignored: %s (request %d.%d)\n", text, (int) event->request_code,
                     (int) event->minor_code);
    }
    return 0;
}

} // namespace

void prepareX11ForHostProcess()
{
    if (prepared.exchange(true))
        return;

    // Xlib requires this before its other calls, hence first.
    XInitThreads();
    XSetErrorHandler(lenientErrorHandler);
}

int x11ErrorCount()
{
    return errorCount.load();
}

} // namespace Felu::Platform
