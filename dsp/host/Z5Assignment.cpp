/*
 * Maps a source value into the destination's range by mode and keeps a state per link, which
 * toggling and bipolarOutput read later. A negative input counts as a release, so 0 is still a
 * press. Inactive links answer kNoChange and leave the state alone.
 */
#include "dsp/host/Z5Assignment.h"

namespace Ysk::Z5M {

Z5Assignment::~Z5Assignment()
{
    Z5Assignment* following = nextFromSource;
    nextFromSource = nullptr;
    // Each link is cleared before its delete, so the nested destructor finds no chain and a long
    // chain cannot recurse deeply.
    while (following != nullptr) {
        Z5Assignment* after = following->nextFromSource;
        following->nextFromSource = nullptr;
        delete following;
        following = after;
    }
}

Z5Assignment* Z5Assignment::append(Z5Assignment* next)
{
    Z5Assignment* last = this;
    while (last->nextFromSource != nullptr)
        last = last->nextFromSource;
    last->nextFromSource = next;
    return last;
}

float Z5Assignment::evaluate(float v)
{
    using namespace AssignmentMode;
    if (!active)
        return kNoChange;
    const bool press = v >= 0.0f;
    switch (mode) {
    case kDirect:
        state = v;
        return min + (max - min) * v;
    case kSwitch:
        state = v;
        return v >= kSwitchPoint ? max : min;
    case kRelative:
        state = v;
        return v;
    case kCurrent:
        if (!press)
            return kNoChange;
        state = 1.0f;
        return max;
    case kTrigger:
        state = press ? 1.0f : 0.0f;
        return press ? max : kNoChange;
    case kToggle:
        if (!press)
            return kNoChange;
        // The initial state 0.5 is not 1, so the first press gives max and the second min;
        // releases change nothing.
        if (state == 1.0f) {
            state = 0.0f;
            return min;
        }
        state = 1.0f;
        return max;
    case kHeld:
        state = press ? 1.0f : 0.0f;
        return press ? max : min;
    case kVelocity:
        state = press ? 1.0f : 0.0f;
        return press ? min + (max - min) * v : kNoChange;
    default: // proportional, glide, drum pad and unknown modes pass the value through
        return v;
    }
}

float Z5Assignment::bipolarOutput() const { return 2.0f * (min + (max - min) * state) - 1.0f; }

float Z5Assignment::resetState()
{
    if (!active)
        return kNoChange;
    state = 0.0f;
    return min;
}

} // namespace Ysk::Z5M
