#pragma once
// Peak envelope of one channel, the other or both, with separate attack and release
// poles and a pre-gain. Plain state; audio thread.

#include "dsp/effects/kernels/AnalysisSource.h"
#include "dsp/effects/kernels/SeriesDecayCoefficient.h"

#include <algorithm>
#include <cmath>

namespace Vudarar::Dsp {

class EnvelopeFollower : public AnalysisSource {
public:
    // Keeps the level above zero and is taken off again when the envelope is read.
    static constexpr double kOffset = 1e-25;
    static constexpr float kHalf = 0.5f;
    // The pole of a 64-sample time constant, until the first time is set.
    static constexpr float kInitialCoefficient = 0.984496415f;

    void setAttack(float ms, float sampleRate) { attack = SeriesDecayCoefficient::forTime(ms, sampleRate); }
    void setRelease(float ms, float sampleRate) { release = SeriesDecayCoefficient::forTime(ms, sampleRate); }
    void setGain(float linear) { gain = linear; }
    void reset() { envelope = 0.0f; }

    // Follows `length` samples of the selected source; any other source leaves the envelope.
    void process(const float* left, const float* right, int length, long long source)
    {
        switch (source) {
        case kLeft:
            followSingle(left, length);
            break;
        case kRight:
            followSingle(right, length);
            break;
        case kBoth:
            for (int i = 0; i < length; ++i)
                follow(static_cast<float>(static_cast<double>((std::fabs(left[i]) + std::fabs(right[i])) * (gain * kHalf))
                                          + kOffset));
            break;
        default:
            break;
        }
    }

    // The envelope without its offset, within 0..1.
    float output() const
    {
        return std::clamp(static_cast<float>(static_cast<double>(envelope) - kOffset), 0.0f, 1.0f);
    }

    float getAttack() const { return attack; }
    float getRelease() const { return release; }
    float getGain() const { return gain; }
    float getEnvelope() const { return envelope; }

private:
    void followSingle(const float* channel, int length)
    {
        for (int i = 0; i < length; ++i)
            follow(std::fabs(static_cast<float>(static_cast<double>(channel[i] * gain) + kOffset)));
    }

    void follow(float level) { envelope = (envelope - level) * (level > envelope ? attack : release) + level; }

    float attack = kInitialCoefficient;
    float release = kInitialCoefficient;
    float envelope = 0.0f;
    float gain = 1.0f;
};

} // namespace Vudarar::Dsp
