#pragma once
// Three-band kill equaliser: two allpass crossovers split low, mid and high, each band has a
// level and a kill switch, and the split frequencies shift together. Owned by the effect
// adapter or the patch host; its audio thread calls process and setParameter.

#include "dsp/base/Z5Effect.h"
#include "dsp/filters/sections/CrossoverFilter.h"
#include "dsp/blocks/smoothing/LinearGlide.h"

namespace Ysk::Z5M {

class KillEQ : public Z5Effect {
public:
    enum Parameter { kLow, kMid, kHigh, kLowGain, kLowFreq, kMidGain, kHighFreq, kHighGain, kFreqOffset, kOutput, kNumParameters };
    enum Band { kLowBand, kMidBand, kHighBand, kBands };
    static constexpr float kMaxSplit = 0.9f; // of Nyquist
    static constexpr float kInputOffset = 1e-8f;

    KillEQ(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void setParameter(int index, float value) override;

    float getOutputFactor() const { return outputFactor; }
    float getTargetGain(Band b) const { return gains[b].target; }
    float getCurrentGain(Band b) const { return gains[b].current; }
    float getLowSplit() const { return lowSplit; }
    float getHighSplit() const { return highSplit; }
    bool isGliding() const { return gliding; }

private:
    void applySplit(int index);
    void applyBandGain(int index);
    // The two splits of both channels and the high band's aligners at the split frequencies.
    void setSplitFrequencies();

    std::uint32_t generation = 0;
    std::uint32_t appliedGeneration = 0;
    bool gliding = false;
    LinearGlide gains[kBands];
    float lowSplit = 0.5f;
    float highSplit = 0.5f;
    float outputFactor = 0.0f;
    // Left high split, left low split, right high split, right low split.
    CrossoverFilter splits[4];
    // Per channel, at the low split: gives the high band the phase the low split gives the rest,
    // so that the three bands sum to an allpass.
    CrossoverFilter highBandAligners[2];
};

} // namespace Ysk::Z5M
