#pragma once
// White, pink or red noise drawn from the process-wide generator, with the per-voice
// filter states of the coloured kinds. Allocation-free; audio thread.

#include "framework/voices/SharedRandom.h"

#include <cstdint>

namespace Vudarar::Dsp {

struct NoiseSource {
    static constexpr std::int32_t kWhite = 0;
    static constexpr std::int32_t kPink = 1;
    static constexpr std::int32_t kRed = 2;

    static constexpr float kWhiteGain = 0.999f;
    static constexpr float kRedStep = 0.1f;
    static constexpr float kRedLimit = 1.0f;
    // Pink: three one-pole states over white draws, plus a direct part.
    static constexpr float kPinkPole0 = 0.99765f;
    static constexpr float kPinkGain0 = 0.0990460f;
    static constexpr float kPinkPole1 = 0.963f;
    static constexpr float kPinkGain1 = 0.2965164f;
    static constexpr float kPinkPole2 = 0.57f;
    static constexpr float kPinkGain2 = 1.0526913f;
    static constexpr float kPinkDirect = 0.1848f;

    float red = 0.0f;
    float b0 = 0.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;

    void reset() { red = b0 = b1 = b2 = 0.0f; }

    // The next value of `colour`; any other colour answers 0 without drawing.
    static float next(NoiseSource& source, std::int32_t colour)
    {
        switch (colour) {
        case kWhite:
            return kWhiteGain * sharedRandomState.next();
        case kPink: {
            const float r1 = sharedRandomState.next();
            const float r2 = sharedRandomState.next();
            const float r3 = sharedRandomState.next();
            const float r4 = sharedRandomState.next();
            source.b0 = kPinkPole0 * source.b0 + kPinkGain0 * r1;
            source.b1 = kPinkPole1 * source.b1 + kPinkGain1 * r2;
            source.b2 = kPinkPole2 * source.b2 + kPinkGain2 * r3;
            return source.b0 + source.b1 + source.b2 + kPinkDirect * r4;
        }
        case kRed: {
            const float step = kRedStep * sharedRandomState.next();
            float y = source.red + step;
            if (y > kRedLimit || y < -kRedLimit)
                y = source.red - step;
            source.red = y;
            return y;
        }
        default:
            return 0.0f;
        }
    }

    // The next `count` values of `colour` into `out`, the same as `count` calls of next.
    static void fill(NoiseSource& source, std::int32_t colour, float* out, int count)
    {
        if (colour != kWhite) {
            for (int i = 0; i < count; ++i)
                out[i] = next(source, colour);
            return;
        }
        sharedRandomState.nextDraws(out, count);
        for (int i = 0; i < count; ++i)
            out[i] = kWhiteGain * out[i];
    }
};

} // namespace Vudarar::Dsp
