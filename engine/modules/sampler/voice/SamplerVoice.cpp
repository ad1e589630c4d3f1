/*
 * Supplies what every sampler voice shares: pitch as a read increment, the choke fade, the start
 * offset and the way back to the pool. The data source, root note and gains are set before start,
 * which resets the fade and derives the increment. On leaving, sample references the release
 * queues could not take stay parked, and the voice retires until they are handed over.
 */
#include "engine/modules/sampler/voice/SamplerVoice.h"

#include "engine/modules/sampler/streaming/SampleDataSource.h"
#include "engine/modules/sampler/voice/SamplerVoiceHost.h"
#include "engine/modules/sampler/voice/SamplerVoiceRetiring.h"
#include "framework/voices/TuningScale.h"

#include <algorithm>
#include <cmath>

namespace Vor {

namespace {
constexpr float kMillisecond = 0.001f;
}

SamplerVoice::SamplerVoice(SamplerVoiceHost* host) : host(host) {}

SamplerVoice::~SamplerVoice() = default;

float SamplerVoice::notePitchFrequency(float note) const
{
    if (owner == nullptr)
        return Vudarar::TuningScale::getDefault().getNoteFrequency(note);
    return owner->getTuningScale().getNoteFrequency(note + owner->getNoteOffset() + owner->getPitchBend());
}

void SamplerVoice::start(SamplerVoiceOwner* newOwner, float note)
{
    owner = newOwner;
    finished = false;
    fadeGain = 1.0f;
    fadeStep = 0.0f;
    position = 0.0;
    // Source frames per output frame at the root pitch: a 44100 Hz sample at 48000 Hz gives
    // 0.91875. updatePitch needs this and the inverse root frequency, so both come first.
    rateRatio = static_cast<double>(dataSource->getSampleRate()) * host->getSamplePeriod();
    const Vudarar::TuningScale& scale = owner != nullptr ? owner->getTuningScale() : Vudarar::TuningScale::getDefault();
    inverseRootFrequency = 1.0 / static_cast<double>(scale.getNoteFrequency(rootNote));
    // The owner's pitch update replaces this before the first render in a layer; until then
    // the voice plays its start note at that note's pitch.
    updatePitch(note);
}

void SamplerVoice::updatePitch(float note)
{
    const float ratio = owner != nullptr ? owner->getPitchRatio() : 1.0f;
    const float frequency = notePitchFrequency(note) * ratio;
    // A note with twice the root's frequency doubles the step, here from 0.91875 to 1.8375.
    increment = static_cast<double>(frequency) * rateRatio * inverseRootFrequency;
}

void SamplerVoice::setGains(float left, float right)
{
    gainLeft = std::max(0.0f, left);
    gainRight = std::max(0.0f, right);
}

float SamplerVoice::stepFade()
{
    fadeGain -= fadeStep;
    if (fadeGain < 0.0f) {
        // Clearing the step as well makes isFading false, so the end shows only in isFinished.
        finished = true;
        fadeGain = 0.0f;
        fadeStep = 0.0f;
    }
    return fadeGain;
}

bool SamplerVoice::mixWithFade(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int frames)
{
    if (finished)
        return false;
    for (int i = 0; i < frames; ++i) {
        fadeGain -= fadeStep;
        if (fadeGain < 0.0f) {
            fadeGain = 0.0f;
            fadeStep = 0.0f;
            finished = true;
            return false;
        }
        outLeft[i] += inLeft[i] * fadeGain;
        outRight[i] += inRight[i] * fadeGain;
    }
    // True only while a fade is still running; without one the frames are added at the current
    // gain and the result is false.
    return fadeStep != 0.0f;
}

std::uint64_t SamplerVoice::startOffsetFrames() const
{
    if (owner == nullptr)
        return 0;
    const float frames = owner->getSampleStart() * host->getSampleStartRangeMs() * kMillisecond
        * static_cast<float>(host->getSampleRate());
    // A start value of 0.5 with a 200 ms range at 48000 Hz gives 4800 frames. Negative or
    // non-finite results become 0, since converting them to unsigned would be undefined.
    return std::isfinite(frames) && frames > 0.0f ? static_cast<std::uint64_t>(frames) : 0;
}

void SamplerVoice::park(std::shared_ptr<InMemorySampleData> sample)
{
    if (sample == nullptr || host->releaseSample(sample))
        return;
    // There is one slot per kind, so it must be empty here, or the earlier reference would be
    // dropped on this thread.
    parkedSample = std::move(sample);
}

void SamplerVoice::park(SamplePreloader::Ptr head)
{
    if (head == nullptr || host->releaseHead(head))
        return;
    parkedHead = std::move(head);
}

bool SamplerVoice::handOverParked()
{
    if (parkedSample != nullptr && host->releaseSample(parkedSample))
        parkedSample.reset(); // the queue holds a reference now: not the last
    if (parkedHead != nullptr && host->releaseHead(parkedHead))
        parkedHead.reset();
    return !hasParked();
}

void SamplerVoice::leave()
{
    // A pooled voice can be taken for another note at once, so it must hold nothing and be used by
    // no other thread.
    if (hasParked() || isBusy()) {
        host->getRetiring().add(this);
        return;
    }
    host->getVoicePool().release(this);
}

// After this returns true the voice may already belong to the pool, so the caller must forget its
// pointer.
bool SamplerVoice::stop(bool)
{
    leave();
    return true;
}

} // namespace Vor
