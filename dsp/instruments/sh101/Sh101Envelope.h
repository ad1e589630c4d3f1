#pragma once
// The SH101 voice's envelope: attack, decay, sustain and release segments that each head for
// their end value with a step shrinking by a per-sample curve factor, so that a segment starts
// linear and bends into its target. A re-attack climbs from wherever the envelope stands. Plain
// value type, audio thread only, nothing allocates.

#include <cstdint>

namespace Ysk::Z5M::SH101 {

class Sh101Envelope {
public:
    enum Stage : std::uint32_t { kAttack = 0, kDecay = 1, kSustain = 2, kRelease = 3 };
    static constexpr int kStages = 4;
    static constexpr float kAttackBaseCurve = 0.99f;
    static constexpr float kDecayBaseCurve = 0.975f;
    static constexpr float kReleaseBaseCurve = 0.975f;
    static constexpr float kSustainBaseCurve = 1.0f;
    static constexpr float kFastReleaseCurve = 0.995f;
    // Segments of at least this many samples bend by the same total amount whatever their length.
    static constexpr std::int64_t kCurveScaleFrom = 101;
    static constexpr double kCurveSpan = 100.0;
    static constexpr float kReferenceRate = 44100.0f;
    static constexpr float kOffsetDecayAtReference = 0.02f;
    static constexpr std::int64_t kSustainHold = 1000000000;
    static constexpr std::int64_t kSettleSamples = 64;
    static constexpr float kFinishedLevel = 0.00001f;

    // Stage times in seconds and the sustain level; a running stage is re-timed.
    void setup(float attackSeconds, float decaySeconds, float sustainLevel, float releaseSeconds, float sampleRate);
    void trigger(bool keepLevel);
    void reattack();
    void release(bool keepGate);
    void fastRelease(std::int64_t samples);
    void setStageTime(Stage which, std::int64_t samples);
    void setSustainLevel(float level);
    // Writes n envelope samples; after the envelope has finished the rest are 0.
    void render(float* out, int n);

    // The curve factor of a stage with base curve base lasting samples.
    static float curveFor(std::int64_t samples, float base);

    float getValue() const { return value; }
    Stage getStage() const { return static_cast<Stage>(stage); }
    std::int64_t getRemaining() const { return remaining; }
    float getTarget() const { return target; }
    bool isGateOpen() const { return gate != 0; }
    bool isFinished() const { return finished != 0; }
    std::int64_t getStageTime(Stage which) const { return stageTimes[which]; }
    float getRetriggerOffset() const { return retriggerOffset; }

private:
    static float baseCurve(std::uint32_t which);
    void nextStage();

    float value = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    float curve = 1.0f;
    std::int64_t remaining = -1;
    std::uint32_t stage = kRelease;
    float retriggerOffset = 0.0f;
    float offsetFactor = 1.0f - kOffsetDecayAtReference;
    std::int64_t stageTimes[kStages] = {0, 0, 0, 0};
    float stageCurves[kStages] = {kAttackBaseCurve, kDecayBaseCurve, 0.0f, kReleaseBaseCurve};
    float sustainLevel = 0.0f;
    std::uint8_t gate = 0;
    std::uint8_t finished = 1;
};

} // namespace Ysk::Z5M::SH101
