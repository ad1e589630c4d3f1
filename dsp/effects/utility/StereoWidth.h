#pragma once
// Three-band stereo width: the side signal split at 280 Hz and 3600 Hz, each band scaled by its
// own width, the right channel delayed by up to 8 ms (glides read between frames), then a level
// and a balance trim. The owner's audio thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/delay/DelayBuffer.h"

#include <cstdint>

namespace Ysk::Z5M {

class StereoWidth : public Z5Effect {
public:
    enum Parameter { kWidth = 0, kLow, kMid, kHigh, kDelay, kLevelTrim, kPanTrim };
    static constexpr int kNumParameters = 7;
    static constexpr float kLowSplitHz = 280.0f;
    static constexpr float kHighSplitHz = 3600.0f;
    static constexpr float kLineSeconds = 0.01f;
    static constexpr float kWidthScale = 4.0f;     // band width = 4 × Width × band value
    static constexpr float kTrimScale = 4.0f;      // level = 4 × v²
    static constexpr float kPanDip = 0.5858f;      // 1 − 0.5858 |p − ½|: −3 dB law at the ends
    static constexpr float kDelayGlide = 0.3f;     // share of the ramp step a delay glide takes
    static constexpr float kDelaySnap = 0.01f;     // frames
    static constexpr float kSideOffset = 1e-8f;

    StereoWidth(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    static const vqParameterTypeFloat* typeWidth();
    static const vqParameterTypeSquared* typeDelay();

    float getDelayTarget() const { return delayTarget; }
    float getDelayCurrent() const { return delayCurrent; }
    bool isChanging() const { return changed; }
    float getLeftGainTarget() const { return target[kGainLeft]; }
    float getRightGainTarget() const { return target[kGainRight]; }

private:
    enum Smoothed { kBandLow = 0, kBandMid, kBandHigh, kGainLeft, kGainRight, kNumSmoothed };

    void applyTrims();

    DelayBuffer line;
    std::int32_t writePosition = 0;
    std::int32_t resetPosition = 0;
    float cLow = 0.0f;
    float cHigh = 0.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;
    float target[kNumSmoothed] = {};
    float current[kNumSmoothed] = {};
    float delayTarget = 0.0f;
    float delayCurrent = 0.0f;
    bool changed = false;
};

} // namespace Ysk::Z5M
