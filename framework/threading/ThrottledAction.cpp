#include "framework/threading/ThrottledAction.h"

namespace Vudarar {

ThrottledAction::ThrottledAction(MainTimer* timer) : timer(timer)
{
}

ThrottledAction::~ThrottledAction()
{
    cancel();
}

void ThrottledAction::trigger(unsigned delayMs)
{
    cancel();
    pending.store(true, std::memory_order_release);
    if (timer == nullptr) {
        runGuarded();
        return;
    }
    call = timer->scheduleCall(this, &ThrottledAction::tick, delayMs, "ThrottledAction");
}

void ThrottledAction::cancel()
{
    pending.store(false, std::memory_order_release);
    call.cancel();
}

void ThrottledAction::setTimer(MainTimer* newTimer)
{
    if (newTimer == timer)
        return;
    cancel();
    timer = newTimer;
}

bool ThrottledAction::tick(void*&)
{
    runGuarded();
    return false;
}

void ThrottledAction::runGuarded()
{
    // The flag is cleared before the action so that an action which triggers
    // again keeps its new request.
    if (!pending.exchange(false, std::memory_order_acq_rel))
        return;
    try {
        run();
    } catch (...) {
    }
}

} // namespace Vudarar
