/*
 * Tracks a voice from note-on to release and runs the fade that can end it. Start and release each
 * take an order stamp from the owner's manager through a lease that lasts only for its block;
 * without a manager the old stamp stays. A parent voice may listen and is told when this one stops
 * or is deleted.
 */
#include "framework/voices/IVoice.h"

#include "framework/voices/VoiceManager.h"
#include "framework/voices/VoiceOwner.h"

namespace Vudarar {
namespace {

// The pending release velocity that stands for "released with velocity 0".
constexpr std::uint8_t kPendingVelocityForZero = 1;

} // namespace

IVoice::IVoice(VoiceOwner* owner) : owner(owner) {}

IVoice::~IVoice()
{
    if (listener != nullptr)
        listener->onChildVoiceDeleted(this);
}

void IVoice::start()
{
    {
        VoiceManagerLease lease(owner);
        if (lease)
            startStamp = lease->takeOrderStamp();
    }
    // A request left from an earlier use would make the next render pass drop the restarted voice.
    stopRequest.store(false, std::memory_order_relaxed);
}

void IVoice::releaseToManager()
{
    VoiceManagerLease lease(owner);
    if (lease)
        lease->removeVoice(this);
}

void IVoice::noteOn(int newChannel, int newNote, int newVelocity)
{
    note = static_cast<std::uint8_t>(newNote);
    velocity = static_cast<std::uint8_t>(newVelocity);
    channel = static_cast<std::uint8_t>(newChannel);
    gate = true;
    pendingReleaseVelocity = 0;
}

void IVoice::noteOff(int, int, int)
{
    gate = false;
    pendingReleaseVelocity = 0;
    VoiceManagerLease lease(owner);
    if (lease)
        releaseStamp = lease->takeOrderStamp();
}

void IVoice::setNoteAndVelocity(std::uint8_t newNote, std::uint8_t newVelocity)
{
    note = newNote;
    velocity = newVelocity;
}

void IVoice::noteOffWhileSustained(std::uint8_t releaseVelocity)
{
    gate = false;
    // Zero in this field means that no release is pending, as noteOn and noteOff leave it, so a
    // release velocity of 0 is stored as 1.
    pendingReleaseVelocity = releaseVelocity == 0 ? kPendingVelocityForZero : releaseVelocity;
}

void IVoice::detachListener()
{
    if (listener != nullptr)
        listener->onChildVoiceStopped(this);
    // Cleared after the call, so the destructor does not notify the same listener again.
    listener = nullptr;
}

void IVoiceWithFadeout::start()
{
    fadeFinished = false;
    fadeGain = 1.0f;
    fadeStep = 0.0f;
    IVoice::start();
}

void IVoiceWithFadeout::setFadeRate(float rate)
{
    // The gain is not reset, so a fade-out begins from wherever an earlier fade stood.
    fadeStep = rate;
    if (rate == 0.0f) {
        fadeFinished = true;
        fadeGain = 0.0f;
    }
}

void IVoiceWithFadeout::startFadeIn(float rate)
{
    fadeGain = 0.0f;
    // nextFadeGain subtracts the step, so a negative one raises the gain.
    fadeStep = -rate;
}

void IVoiceWithFadeout::resetFadeout()
{
    // The step is kept, so a fade under way goes on from gain 1.
    fadeFinished = false;
    fadeGain = 1.0f;
}

float IVoiceWithFadeout::nextFadeGain()
{
    // With rate 0.25 the position goes from 1 to 0.75 and the answer is 0.5625. The fourth step
    // reaches exactly 0 without finishing; the fifth falls below 0 and ends the voice.
    const float g = fadeGain - fadeStep;
    if (g < 0.0f) {
        fadeFinished = true;
        fadeStep = 0.0f;
        fadeGain = 0.0f;
        return 0.0f;
    }
    if (g > 1.0f) {
        fadeStep = 0.0f;
        fadeGain = 1.0f;
        return 1.0f;
    }
    fadeGain = g;
    return g * g;
}

} // namespace Vudarar
