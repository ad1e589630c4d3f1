#pragma once
// Six-stage envelope counted in samples (delay, attack, decay, second decay, sustain,
// release) with a curve per ramp and three running modes. A plain value owned by one voice:
// the thread that renders the voice sets its fields, arms it and ticks it once per sample.

#include <cstdint>
#include <type_traits>

namespace Ysk::Z5M::FM6 {

struct Fm6Envelope {
    enum Stage : std::uint32_t { kDelay = 0, kAttack, kDecay, kDecay2, kSustain, kRelease };
    enum Mode : std::uint32_t { kDadsr = 0, kLoop, kOneShot };

    // Once a release has ended the envelope re-arms a ramp to 0 of this length.
    static constexpr std::int64_t kIdleSamples = 64;
    // Shape 0 … 1 turns into the base curve factor 1 − kShapeDepth × shape.
    static constexpr float kShapeDepth = 0.25f;

    float level = 0.0f;
    float target = 0.0f;
    float increment = 0.0f; // multiplied by `curve` after every tick
    float curve = 1.0f;
    std::int64_t remaining = -1; // below 0: the ramp is over
    std::uint32_t stage = kRelease;
    std::int64_t delaySamples = 0;
    std::int64_t attackSamples = 0;
    std::int64_t decaySamples = 0;
    std::int64_t decay2Samples = 0;
    std::int64_t releaseSamples = 0;
    float sustainLevel = 0.0f;
    float decayLevel = 0.0f;
    float attackCurve = 1.0f;
    float decayCurve = 1.0f;
    float decay2Curve = 1.0f;
    float releaseCurve = 1.0f;
    std::uint32_t mode = kDadsr;
    bool gate = false;

    // The curve factor for a shape setting (held to 0 … 1; anything else, NaN included,
    // counts as 0) over a stage of `samples`.
    static float curveForShape(float shape, std::int64_t samples);

    // Arms a ramp to `rampTarget` over `samples` (0 or fewer: jumps there); the stage stays.
    void setRamp(std::int64_t samples, float rampTarget, float rampCurve);
    // Gate on, then a start from 0 at the delay (or the attack when there is no delay).
    void trigger();
    // As trigger, with the gate left as it is.
    void restart();
    // Gate off; except in one-shot mode, a release from the current level.
    void release();
    // Gate off and a straight release over `samples` in every mode (0 or fewer: at once).
    void fastRelease(std::int32_t samples);
    // The stage after the one whose ramp has run out.
    void nextStage();

    void tick()
    {
        if (stage == kSustain)
            return;
        if (remaining < 0) {
            nextStage();
            if (stage == kSustain)
                return;
        }
        level = target - static_cast<float>(remaining) * increment;
        increment *= curve;
        --remaining;
    }
};

static_assert(std::is_trivially_copyable_v<Fm6Envelope>, "voices copy and reset their envelopes freely");

} // namespace Ysk::Z5M::FM6
