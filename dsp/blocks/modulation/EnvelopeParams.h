#pragma once
// The parameter block of one envelope (delay, attack, hold, decay, sustain slope, release and
// forced release), shared by all voices of an engine. Written by the engine's parameter calls
// on the audio thread; voices see changes through the change counter.

#include <cstdint>

namespace Ysk::Z5M {

class EnvelopeParams {
public:
    enum Stage { kAttack = 0, kHold, kDecay, kSlope, kRelease, kForcedRelease, kOff, kStageCount = kOff };

    // Parameter indices of setParameter.
    enum Index {
        kStartLevel = 0,
        kAttackTime = 1,
        kHoldTime = 5,
        kDecayTime = 9,
        kSustainLevel = 12,
        kSustainVelocity = 13,
        kReleaseTime = 14,
        kReleaseVelocity = 15,
        kReleaseCurve = 16,
        kKeyToReleaseTime = 17,
        kKeyToTime = 18,
        kVelocitySensitivity = 19,
        kVelocityCurve = 20,
        kSync = 21,
        kForcedReleaseTime = 24,
        kSlopeShape = 26,
        kSlopeCurve = 27,
        kDelay = 28,
        kParameterCount = 29,
    };

    enum VelocityCurve { kInverse = 0, kLinear, kNormal, kSquared, kCubed, kDecibels, kCurveCount };

    // One segment: time value T, its velocity amount M, curve C and level L.
    struct Segment {
        float time;
        float timeVelocity;
        float curve;
        float level;
    };

    static constexpr float kDefaultSampleRate = 44100.0f;
    static constexpr float kSensitivityScale = -11.0524f; // v = 1 spans 96 dB
    static constexpr float kCurveScale = 5.9f;
    static constexpr float kFlatSlopeLow = 0.49f;
    static constexpr float kFlatSlopeHigh = 0.51f;
    static constexpr float kFlatLevel = -1.0f;

    EnvelopeParams();
    virtual ~EnvelopeParams() = default;

    void setParameter(int index, float v);
    void setSampleRate(float rate) { sampleRate = rate; }
    void setTempoFactor(float factor) { tempoFactor = factor; }
    void setTimeOverride(float minimum) { timeOverride = minimum; }
    // Sample rate × segment time of max(override, v), at most 1; the override is consumed.
    float getTimeInSamples(float v);
    // min(1, max(override, t)); the override is consumed.
    float applyTimeOverride(float t);

    std::int32_t changeCounter = 1;
    float sampleRate = kDefaultSampleRate;
    std::uint8_t sync = 0;
    float tempoFactor = 1.0f;
    Segment segments[kStageCount];
    float startLevel = 0.0f;
    float sustainLevel = 0.0f;
    float sustainVelocity = 0.0f;
    float keyToTime = 0.0f;
    float keyToReleaseTime = 0.0f;
    float delaySamples = 0.0f;
    float sensitivity;
    float sensitivityGain;
    std::int32_t velocityCurve = kNormal;
    float timeOverride = 0.0f;
};

} // namespace Ysk::Z5M
