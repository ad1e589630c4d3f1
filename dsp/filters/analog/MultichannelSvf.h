#pragma once
// State-variable filter with one set of coefficients and up to eight channel states, read at
// selectable taps. Owned by value by its effect; every call runs on that effect's audio thread.

#include "dsp/base/math/DspMath.h"

namespace Ysk::Z5M {

class MultichannelSvf {
public:
    static constexpr int kChannels = 8;
    // Type codes the owners select; they choose the damping law, the stability target and the taps.
    static constexpr int kTypeTwoStage = 0;
    static constexpr int kTypeLowpass = 1;
    static constexpr int kTypeHighpass = 6;

    static constexpr float kSeriesLimit = 2.5f;      // below this angle F1 uses the cubic series
    static constexpr float kSeriesCubic = 0.0416f;
    static constexpr float kSeriesOffset = 0.65f;    // F1 = w − 0.65 above the series range
    static constexpr float kDampingAtZero = 1.5f;
    static constexpr float kDampingSlopeTwoStage = 4.4f;
    static constexpr float kDampingSlope = 3.2f;
    static constexpr float kLimiterThreshold = 0.2f; // the limiter acts below this damping
    static constexpr float kLimiterScale = 0.05f;
    static constexpr float kLimiterDecay = 0.2f;
    static constexpr float kLimiterInitial = 1e-8f;
    static constexpr float kStabilityBase = 1.95f;
    static constexpr float kStabilitySlope = 0.8f;
    static constexpr float kStableDampingLow = 0.72f;  // types 0 and 1
    static constexpr float kStableDampingHigh = 0.25f; // every other type
    // Types up to this one scale F2 down when the damping exceeds 1: F1 × (c − s × D).
    static constexpr int kLastCompensatedType = 2;
    static constexpr float kCompensationTwoStage = 2.1f;
    static constexpr float kCompensationTwoStageSlope = 1.1f;
    static constexpr float kCompensation = 1.5f;
    static constexpr float kCompensationSlope = 0.5f;
    static constexpr float kHighpassLift = 1.9f;
    static constexpr float kInputOffset = 1e-8f;
    // The owner scales the tap by this to undo the gain of the two-sample input sum.
    static constexpr float kOutputScale = 0.5f;

    struct Channel {
        float inputMemory = 0.0f;
        float lowpass = 0.0f;
        float bandpass = 0.0f;
        float highpass = 0.0f;
        float stageTwoLowpass = 0.0f;
        float stageTwoBandpass = 0.0f;
    };
    using Tap = float Channel::*;

    MultichannelSvf() { reset(); }

    // Type 1, limiter at rest, both taps on the low-pass state, every state cleared; the
    // coefficients keep their values.
    void reset();
    // Stores the type and points the taps of all channels for it, when it differs.
    void setType(int newType);
    // cutoff: normalised frequency (the angle is π × cutoff); resonance 0..1 (clamped).
    void setCutoffAndResonance(float cutoff, float resonance);

    // One step of channel c.
    void processSample(int c, float x)
    {
        Channel& ch = channels[c];
        const float s = x - ch.lowpass - damping * ch.bandpass + ch.inputMemory;
        ch.bandpass = ch.bandpass + frequency * s;
        ch.lowpass = ch.lowpass + secondFrequency * ch.bandpass;
        ch.highpass = ch.highpass + (s - ch.highpass) * (kHighpassLift - stage);
        ch.inputMemory = x + kInputOffset;
    }

    float mainOutput(int c) const { return channels[c].*mainTap; }
    float secondOutput(int c) const { return channels[c].*secondTap; }

    int getType() const { return type; }
    float getLimiterLevel() const { return limiterLevel; }
    float getFrequency() const { return frequency; }
    float getSecondFrequency() const { return secondFrequency; }
    float getDamping() const { return damping; }
    float getStage() const { return stage; }
    Channel& channel(int c) { return channels[c]; }
    const Channel& channel(int c) const { return channels[c]; }

private:
    void pointTaps();

    int type = kTypeLowpass;
    float limiterLevel = kLimiterInitial;
    float frequency = 0.0f;       // F1, band-pass integrator
    float secondFrequency = 0.0f; // F2, low-pass integrator
    float damping = 0.0f;         // D
    float stage = 0.0f;           // G = min(F1, 1)
    // Taps name a state word, so a copied record reads its own channels.
    Tap mainTap = &Channel::lowpass;
    Tap secondTap = &Channel::lowpass;
    Channel channels[kChannels];
};

} // namespace Ysk::Z5M
