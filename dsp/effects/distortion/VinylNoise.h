/*
 * Declares a noise effect that keeps its settings, random event counters and filter memories in
 * one object. Settings written by setParameter and setData are read frame by frame in process, and
 * nothing here locks, so the calls must not overlap. The delay line is empty until prepare, which
 * also clears the running state.
 */
#pragma once
// Adds the surface noise of a worn record to a stereo signal: pops, crackle, resonant clicks,
// hiss, rumble and hum, gated by the input, with a tilt tone, width and an envelope that follows
// or ducks under the input. The owner's audio thread; the crackle line is made by prepare.

#include "dsp/base/FourCharCode.h"
#include "dsp/base/Z5Effect.h"
#include "dsp/filters/sections/Biquad.h"

#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

class VinylNoise : public Z5Effect {
public:
    // The numbers index values[] and the parameter table, so a new entry needs a matching row and
    // count.
    enum Parameter {
        kDepth = 0,
        kVary,
        kCrackleVolume,
        kClickVolume,
        kCrackleRate,
        kPopsVolume,
        kRumbleVolume,
        kWhiteVolume,
        kTone,
        kStereo,
        kHumVolume,
        kEnvelopeFollow,
        kRelease,
        kDepthOffset
    };
    // The last index, kDepthOffset, falls outside this count; it scales Depth.
    static constexpr int kNumVisible = 13;
    static constexpr int kNumParameters = 14;
    // Data ids that raise the gate threshold for a while (a level change the gate should ignore).
    static constexpr std::uint32_t kRaiseThreshold = fourCharCode("redu");
    static constexpr std::uint32_t kRaiseThresholdMore = fourCharCode("red2");
    // Multiplies the gate threshold: 20 turns the idle 0.008 into 0.16, and 50 turns it into 0.4.
    static constexpr float kRaisedMultiplier = 20.0f;
    static constexpr float kRaisedMoreMultiplier = 50.0f;
    static constexpr float kPreparedMultiplier = 10.0f;

    // Exponential seconds; "Inf" above 0.99 (the gate never closes).
    class vqParameterTypeRelease : public vqParameterTypeExp {
    public:
        vqParameterTypeRelease() : vqParameterTypeExp("s", nullptr, 0.01f, 10.0f) {}
        void formatValue(char* out, std::size_t capacity, float v) const override;
        // "Inf" reads back as 1.
        float parseValue(const char* text, float current) const override;
    };

    VinylNoise(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    static const vqParameterTypeRelease* typeRelease();

    float getThresholdMultiplier() const { return thresholdMultiplier; }
    float getGate() const { return gate; }
    bool getCrackleEnabled() const { return crackleEnabled; }
    float getCrackleProbability() const { return crackleProbability; }
    float getLongestClickInterval() const { return longestClickInterval; }

private:
    void applyParameter(int index, float v);
    void updateCrackleRate(float rate);
    void updateTone(float tone);

    bool depthChanged = false;
    float depthTarget = 0.0f;
    float depthSmoothed = 0.0f;
    float depthCoef = 0.0f;
    float depthUnsquared = 0.0f;
    float depthOffset = 1.0f;

    // 1 while the input is over the threshold, then multiplied by releaseCoef each frame.
    float gate = 0.0f;
    float releaseCoef = 1.0f;
    float thresholdFactor = 0.008f;
    float thresholdMultiplier = kPreparedMultiplier;
    float multiplierCoef = 0.0f;
    // Scales the noise sources. Each frame caps it at 0.4 of depthSmoothed, and each click nudges
    // it at random.
    float level = 0.0f;

    // Largest relative swing of each random drift, all zero when Vary is 0.
    float depthDrift = 0.0f, rateDrift = 0.0f, toneDrift = 0.0f;
    float toneValue = 0.5f;
    float rateValue = 0.5f;

    bool crackleEnabled = false;
    float longestClickInterval = 1.0f;
    float clickLoudness = 1.0f;
    float crackleProbability = 0.0f;
    float popSpacing = 0.8f;
    float clickSpread = 0.0f;

    std::int64_t popCountdown = 0;
    // Countdown value at which an extra pop falls. −1 stands for none: the main pop takes over
    // before the countdown could match it.
    std::int64_t subPopIndex = -1;
    float popValue = 0.0f;
    float popDecay = 0.0f;
    float popRoute = 0.0f;

    std::int64_t clickCountdown = 0;
    std::int64_t burstRemaining = 0;
    std::int64_t burstBase = 1;
    float burst[2] = {};
    // Kept from the last click, so prepare designs the resonators at that frequency.
    float resonatorHz = 2500.0f;

    float crackleVolume = 0.0f, clickVolume = 0.0f, popsVolume = 0.0f, rumbleVolume = 0.0f, whiteVolume = 0.0f,
          humVolume = 0.0f;
    float stereo = 1.0f;

    float clickLowpassCoef = 0.0f;
    float clickLowpass[2] = {};
    float noiseLowpassCoef = 0.0f;
    float noiseLowpass[2] = {};
    float rumbleHighpass = 0.0f, rumbleHighpassCoef = 0.0f;
    float humLowpass = 0.0f, humLowpassCoef = 0.0f;
    float envelopeHighpass = 0.0f, envelopeHighpassCoef = 0.0f;

    // Pairs hold left and right with equal coefficients but separate memories.
    Biquad presence[2];
    Biquad rumbleLowpass;
    Biquad crackleSource;
    Biquad resonator[2];
    Biquad lowShelf[2];
    Biquad highShelf[2];

    float humPhase = 0.0f;
    float humIncrement = 0.0f;

    float envelopeAmount = 0.0f;
    float envelopeCoef = 0.0f;
    float envelopeStage1 = 0.0f;
    float envelopeStage2 = 0.0f;

    std::unique_ptr<float[]> line;
    // The index wraps at lineLength; lineCapacity is the allocated size and never shrinks, so
    // lineLength may be smaller.
    int lineLength = 0;
    int lineCapacity = 0;
    int lineDelay = 0;
    int writeIndex = 0;

    // Frames left until the next drift of depth and tone, and of the crackle rate.
    std::int64_t depthEventCountdown = 1, rateEventCountdown = 1;
    std::int64_t depthEventPeriod = 1, rateEventPeriod = 1;
};

} // namespace Ysk::Z5M
