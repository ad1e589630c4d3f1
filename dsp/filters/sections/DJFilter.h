#pragma once
// The one-knob low-pass / high-pass filter of the DJ effects: below the centre a resonant
// low-pass closes towards 60 Hz (muting at the bottom), above it a high-pass opens from 60 Hz,
// and the centre is dry. Owned by the DJ delay and reverb; every call runs on their audio thread.

#include "dsp/filters/sections/StereoBiquadDF1.h"
#include "dsp/blocks/smoothing/ValueSmoother.h"

#include <cstdint>

namespace Ysk::Z5M {

class DJFilter {
public:
    static constexpr int kCutoffCount = 128;
    static constexpr int kQCount = 16;
    static constexpr float kDefaultSampleRate = 44100.0f;
    // A cutoff ramp lasts this many seconds' worth of updates (two per stereo frame).
    static constexpr float kRampSeconds = 0.2f;
    // Knob positions: the dead band around the centre and the top of the high-pass range.
    static constexpr float kDeadBandLow = 0.495f;
    static constexpr float kDeadBandHigh = 0.505f;
    static constexpr float kMaxKnob = 0.992f;
    static constexpr float kCentre = 0.5f;
    static constexpr float kLowestCutoff = 60.0f;
    static constexpr float kHighestCutoff = 20000.0f;
    static constexpr float kMinQ = 0.7f;
    static constexpr float kMaxQ = 3.0f;

    static float cutoffAt(int index);
    static float qAt(int index);

    DJFilter();

    void setSampleRate(float sampleRate);
    // Knob 0..1; values outside act as the nearest end, NaN as the centre.
    void setPosition(float v);
    // 0..1; values outside act as the nearest end, NaN as 0.
    void setResonance(float v);
    void setBypass(bool b);
    void setKeepEngaged(bool k);
    // Stereo; in place allowed.
    void process(float* const* in, float* const* out, std::int64_t frames);

    bool isBypassed() const { return bypassed != 0; }
    bool isLowPassMode() const { return lowPassMode != 0; }
    float getLowPassCutoff() const { return lowPassCutoff; }
    float getHighPassCutoff() const { return highPassCutoff; }
    float getQ() const { return q; }
    std::int64_t getRampLength() const { return rampLength; }
    float getLowPassPosition() const { return lowPassRamp.current; }
    float getHighPassPosition() const { return highPassRamp.current; }
    const ValueSmoother& getWet() const { return wet; }
    const ValueSmoother& getOutputGain() const { return outputGain; }
    const ValueSmoother& getCrossfade() const { return crossfade; }
    const StereoBiquadDF1& getLowPassSection() const { return lowPass; }
    const StereoBiquadDF1& getHighPassSection() const { return highPass; }
    // How often each side's coefficients were designed since construction.
    std::int64_t getLowPassDesignCount() const { return lowPassDesigns; }
    std::int64_t getHighPassDesignCount() const { return highPassDesigns; }

private:
    struct PositionRamp {
        float current = 0.0f;
        float target = 0.0f;
        float step = 0.0f;
        std::int64_t remaining = -1;
    };
    using ChannelFunction = float (DJFilter::*)(int, float);

    void updateCutoffs();
    void selectChannelFunction();
    void startRamp(PositionRamp& ramp, float target);
    void advanceRamp(PositionRamp& ramp);
    void designLowPass();
    void designHighPass();
    float processLowPassOnly(int channel, float x);
    float processHighPassOnly(int channel, float x);
    float processCrossfade(int channel, float x);

    std::uint8_t bypassed = 1;
    ValueSmoother wet;
    ValueSmoother outputGain;
    ChannelFunction channelFunction = &DJFilter::processHighPassOnly;
    ValueSmoother crossfade;
    std::uint8_t lowPassMode = 0;
    PositionRamp highPassRamp;
    PositionRamp lowPassRamp;
    std::int64_t rampLength = 0;
    float lowPassCutoff = 0.0f;
    float highPassCutoff = 0.0f;
    float q = kMinQ;
    StereoBiquadDF1 lowPass;
    StereoBiquadDF1 highPass;
    std::int32_t keepOutput = 0;
    float sampleRate = kDefaultSampleRate;
    std::int64_t lowPassDesigns = 0;
    std::int64_t highPassDesigns = 0;
};

} // namespace Ysk::Z5M
