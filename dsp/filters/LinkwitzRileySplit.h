#pragma once
// One crossover point of a band splitter: a second-order Linkwitz-Riley low/high pair
// applied twice (three direct-form-I sections), left and right side by side in two lanes
// of a four-lane vector. Allocation-free; owned and run by one voice on the audio thread.

#include "dsp/oscillators/VSimd.h"

namespace Vudarar::Dsp {

class LinkwitzRileySplit {
public:
    // The cutoff is held to this fraction of the sample rate at most.
    static constexpr float kMaxCutoffRatio = 0.499f;
    // Ways of computing the prewarp factor w·cot(w): cubic fit, quartic fit, else exact.
    static constexpr long kCubicFit = 0;
    static constexpr long kQuarticFit = 1;

    struct Coefficients {
        float lb0 = 0.0f, lb1 = 0.0f, lb2 = 0.0f;
        float hb0 = 0.0f, hb1 = 0.0f, hb2 = 0.0f;
        float a1 = 0.0f, a2 = 0.0f;
    };

    struct Output {
        float lowLeft, lowRight, highLeft, highRight;
    };

    // The prewarp factor of normalised cutoff `x` (0..0.5) by `precision`.
    static float prewarpFactor(float x, long precision);
    // The coefficient set for cutoff `x` (fraction of the sample rate).
    static Coefficients design(float x, long precision);

    // Coefficients only (f held to 0..0.499·rate); the state runs on.
    void setCutoff(float frequency, float sampleRate, long precision);
    float getCutoff() const { return cutoff; }
    const Coefficients& getCoefficients() const { return coefficients; }

    // One stereo sample through the pair.
    Output process(float left, float right)
    {
        const Coefficients& k = coefficients;
        const Float4 x { left, right, 0.0f, 0.0f };
        const Float4 low1 = ((k.lb0 * x + k.lb1 * first.x1) + k.lb2 * first.x2) - k.a1 * first.y1 - k.a2 * first.y2;
        const Float4 high1 = ((k.hb0 * x + k.hb1 * first.x1) + k.hb2 * first.x2) - k.a1 * first.h1 - k.a2 * first.h2;
        first.y2 = first.y1;
        first.y1 = low1;
        first.h2 = first.h1;
        first.h1 = high1;
        first.x2 = first.x1;
        first.x1 = x;

        const Float4 low = ((k.lb0 * low1 + k.lb1 * lowStage.x1) + k.lb2 * lowStage.x2) - k.a1 * lowStage.y1
            - k.a2 * lowStage.y2;
        lowStage.y2 = lowStage.y1;
        lowStage.y1 = low;
        lowStage.x2 = lowStage.x1;
        lowStage.x1 = low1;

        const Float4 high = ((k.hb0 * high1 + k.hb1 * highStage.x1) + k.hb2 * highStage.x2) - k.a1 * highStage.y1
            - k.a2 * highStage.y2;
        highStage.y2 = highStage.y1;
        highStage.y1 = high;
        highStage.x2 = highStage.x1;
        highStage.x1 = high1;
        return Output { low[0], low[1], high[0], high[1] };
    }

    // Zeroes every state word; the coefficients stay.
    void clear()
    {
        first = State {};
        lowStage = State {};
        highStage = State {};
    }

private:
    // Input history x, one output history y, and (first section only) the high history h.
    struct State {
        Float4 x1 {}, x2 {}, y1 {}, y2 {}, h1 {}, h2 {};
    };

    Coefficients coefficients;
    State first;
    State lowStage;
    State highStage;
    float cutoff = 0.0f;
};

} // namespace Vudarar::Dsp
