#pragma once
// Adds to the dry stereo signal a mono low boost, a per-channel high lift and per-channel
// harmonics made by half-wave rectifying the upper band and filtering them back into the treble.
// The owner's audio thread; a High Freq change takes effect at the next block.

#include "dsp/base/Z5Effect.h"
#include "dsp/filters/sections/CrossoverFilter.h"

#include <cstdint>

namespace Ysk::Z5M {

class Enhancer : public Z5Effect {
public:
    enum Parameter { kLowGain = 0, kLowFreq, kHighGain, kHighFreq, kHarmonics, kHarmPhase, kOutput };
    static constexpr int kNumParameters = 7;
    static constexpr float kSplitHz = 1500.0f; // as a fraction of Nyquist: a split at 750 Hz

    Enhancer(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    float getHighCoefficient() const { return highCoefficient; }
    float getHarmonicsTarget() const { return harmonicsTarget; }

private:
    void updateHighFrequency();

    bool dirty = false;
    std::uint32_t highChanges = 0;
    std::uint32_t highApplied = 0;
    float lowState1 = 0.0f, lowState2 = 0.0f, lowCoefficient = 0.0f;
    float lowGainTarget = 0.0f, lowGain = 0.0f;
    float highGainTarget = 0.0f, highGain = 0.0f;
    float harmonicsTarget = 0.0f, harmonics = 0.0f;
    float outputTarget = 0.0f, output = 0.0f;
    float highBand[2] = {};
    float highLow[2] = {};
    float highCoefficient = 0.0f;
    float highInputFactor = 0.0f;
    float highFraction = 0.0f;
    CrossoverFilter split[2];
    CrossoverFilter back[2];
};

} // namespace Ysk::Z5M
