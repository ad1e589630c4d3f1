/*
 * Schedules a call on the main timer that drains the UI ring, and cancels it on destruction,
 * before the ring goes.
 */
#include "tests/support/FakeHostQueues.h"

namespace Felu::Test {

FakeHostQueues::FakeHostQueues() : mainTimer(0), runnables(mainTimer)
{
    uiQueueCall = mainTimer.scheduleCall(
        [this](void*&) {
            uiQueue.drain();
            return true;
        },
        0);
}

FakeHostQueues::~FakeHostQueues() { uiQueueCall.cancel(); }

} // namespace Felu::Test
