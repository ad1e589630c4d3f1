#pragma once
// Filter 1's comb and phaser modes for one side: a 4000-sample interpolated delay line with
// feedback (comb) or eight first-order allpass stages with feedback after the fourth
// (phaser), sharing a DC blocker and a gain follower that keeps the loop below unity. Lives
// inside the voice record; coefficients per control tick, samples per sample.

#include <cstdint>

namespace Ysk::Z5M {

struct ModernAnalogV2CombPhaser {
    static constexpr int kLineLength = 4000;
    static constexpr int kMaxDelay = kLineLength - 1;
    static constexpr int kStages = 8;
    static constexpr float kFeedbackScale = 0.97f;
    static constexpr float kDcHz = 20.0f;
    static constexpr float kFollowerRiseHz = 5.0f;
    static constexpr float kFollowerFallHz = 50.0f;
    // Phaser allpass frequency: ln(2π / rate) + kSweepBase + kSweepSpan × n.
    static constexpr float kSweepBase = 4.605f;
    static constexpr float kSweepSpan = 4.605f;

    float line[kLineLength] = {};
    int writeIndex = 0;
    float delay = 1.0f;
    float feedback = 0.0f;
    float allpass = 0.0f;
    float stageOut[kStages] = {};
    float stageIn[kStages] = {};
    float last = 0.0f;
    float dc = 0.0f;
    float dcCoefficient = 0.0f;
    float gain = 1.0f;
    float riseCoefficient = 0.0f;
    float fallCoefficient = 0.0f;

    // Follower coefficients for the rate, follower at 1; the line and stages are cleared
    // unless keepLine (a phaser start keeps them).
    void prepare(float rate, bool keepLine);
    // Comb: delay min(1 / fc, 3999) samples (at least one), feedback reso × 0.97.
    void setComb(float fc, float reso, float rate);
    // Phaser: n is the cutoff's position 0..1 on its logarithmic range.
    void setPhaser(float n, float reso, float rate);

    float processComb(float x);
    float processPhaser(float x);

private:
    // e passes the DC blocker, then the follower scales it.
    float follow(float e);
};

} // namespace Ysk::Z5M
