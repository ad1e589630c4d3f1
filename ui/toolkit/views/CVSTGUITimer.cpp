/*
 * Wraps a platform timer driver in a start and stop pair, with the running flag making repeated
 * calls harmless no-ops that return false.
 */
#include "ui/toolkit/views/CVSTGUITimer.h"

#include "framework/platform/Clock.h"

namespace VSTGUI {

CVSTGUITimer::CVSTGUITimer(Callback callback, std::uint32_t periodMs, bool startNow)
    : callback(std::move(callback)), periodMs(periodMs), driver(Vudarar::TimerDriver::create())
{
    if (startNow)
        start();
}

// The driver's function captures this, so it is stopped before the members go away.
CVSTGUITimer::~CVSTGUITimer() { stop(); }

bool CVSTGUITimer::start()
{
    if (running || driver == nullptr || ! callback)
        return false;
    // Set before the driver starts, since a tick is dropped while the flag is false.
    running = true;
    driver->start(std::chrono::milliseconds(periodMs), [this] {
        if (running)
            callback(this);
    });
    return true;
}

bool CVSTGUITimer::stop()
{
    if (! running)
        return false;
    running = false;
    driver->stop();
    return true;
}

} // namespace VSTGUI
