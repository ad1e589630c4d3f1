#pragma once
// The string of the "Physical" oscillator model: a 1024-sample delay loop with a dispersion
// all-pass, a state-variable loop low-pass, a DC blocker and a level limiter, run at the note's
// own loop rate and resampled to the model rate; the line is read short of the period by the
// filters' delay at the note, so the string sounds in tune. Plain data; audio thread.

#include <cstdint>

namespace Ysk::Z5M {

struct WaveguideString {
    static constexpr int kLineSize = 1024;
    static constexpr int kAllpassSize = 256;
    static constexpr float kShortest = 4.0f;
    static constexpr float kLongest = 1020.0f;
    static constexpr float kLoopK = 2.5f;
    static constexpr int kControlPeriod = 8;
    // The share of the length by which it may move before the filters' delay is worked out again.
    static constexpr float kDelayRecomputeShare = 1e-4f;

    float rate = 48000.0f;
    float line[kLineSize] = {};
    std::int32_t writeIndex = 0;
    float allpass[kAllpassSize] = {};
    std::int32_t allpassWrite = 0;
    float lengthSmoothed = 100.0f;
    std::uint8_t first = 1;
    float mainLength = 100.0f;
    float spread = 1.0f;
    float resampleInc = 1.0f;
    float apLength = 0.0f;
    float loopLength = 100.0f;
    // Where the main line is read: the loop's length less the delays at the note's frequency of
    // the all-pass (when it is in the loop), the loop low-pass and the DC blocker, so that the
    // whole loop lasts one period.
    float readLength = 100.0f;
    // The delay readLength allows for and what it was worked out for; it is worked out again
    // when the length moves by more than a small share, the all-pass changes or the damping is set.
    float filterDelay = 0.0f;
    float delayLength = 0.0f;
    float delayApCoef = 0.0f;
    std::int32_t delayApBack = -1;
    float dispersion = 0.0f;
    float apCoef = 0.0f;
    float loopG = 0.0f, loopA = 1.0f, loopS1 = 0.0f, loopS2 = 0.0f;
    float filterMix = 1.0f;
    float periodFactor = 1.0f;
    float dcState = 0.0f;
    float dcCoef = 1.0f;
    float limiterGain = 1.0f;
    float attackCoef = 1.0f;
    float releaseCoef = 1.0f;
    float lengthCoef = 1.0f;
    float resamplePhase = 1.0f;
    float lastOut = 0.0f;
    float previousOut = 0.0f;

    void init(float sampleRate);
    // Damping d (0..1) at the note's start, x = start frequency / rate.
    void setDamping(float d, float x);
    // Dispersion (0..1) and the note's increment f = frequency / rate; once per control tick.
    void setFrequency(float disp, float f);
    float process(float excite1, float excite2);

    // The loop's period factor at a cutoff of n semitones above the note (0..100).
    static float periodFactorAt(float n);
    // Phase delay, in loop samples, of the loop's filters at w radians per loop sample; the
    // all-pass of allpassBack samples is counted when allpassBack is above 0.
    float loopFilterDelay(float w, int allpassBack) const;
    // The main line `back` loop samples behind the slot about to be written, by 4-point cubic
    // interpolation.
    float readLine(float back) const;
};

} // namespace Ysk::Z5M
