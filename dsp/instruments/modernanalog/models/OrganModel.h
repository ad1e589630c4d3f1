#pragma once
// The "Organ" oscillator model: eight drawbar partials with a fade window over the partial range
// and a decaying percussion on the second or third partial. Plain data inside the oscillator's
// model context; audio thread.

#include <cstdint>

namespace Ysk::Z5M {

struct OrganModel {
    static constexpr int kPartials = 8;
    static constexpr int kControlPeriod = 8;
    static constexpr float kSmoothingHz = 10.0f;
    static constexpr float kOutputGain = 0.2f;

    float phases[kPartials] = {};
    float amplitudes[kPartials] = {};
    float increments[kPartials] = {};
    std::int32_t countdown = 1;
    float rate = 48000.0f;
    float smoothCoef = 1.0f;
    float percDecay = 1.0f;
    float fundamental = 0.0f;
    float drawbars[3] = {};
    float lowEdge = 7.5f, lowEdgeTarget = 7.5f;
    float highEdge = 7.5f, highEdgeTarget = 7.5f;
    float percAmount = 0.0f;
    std::uint8_t percOnThird = 0;
    float levelComp = 1.0f;
    float percEnv = 0.0f;
    std::uint8_t firstTick = 1;

    void init(float sampleRate);
    void update(bool immediate, const float* controls);
    float render(float frequency);

    // The frequency ratio of partial k and the drawbar (0..2) that feeds it (partial 0: none).
    static float ratioOf(int k);
    static int drawbarOf(int k);
};

} // namespace Ysk::Z5M
