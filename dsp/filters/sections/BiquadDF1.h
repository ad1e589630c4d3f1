#pragma once
// A second-order section in direct form I with one history per channel. The feedback
// coefficients are stored negated and added; owners write the five coefficients directly
// or take a design from BiquadDesign. Plain value, run on the owner's audio thread.

#include "dsp/filters/sections/BiquadDesign.h"

namespace Ysk::Z5M {

template <int Channels>
struct BiquadDF1 {
    static constexpr int kChannels = Channels;

    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float x1[kChannels] = {};
    float x2[kChannels] = {};
    float y1[kChannels] = {};
    float y2[kChannels] = {};

    // Takes a design already divided by a0, negating its feedback pair.
    void setCoefficients(const BiquadCoefficients<float>& c)
    {
        b0 = c.b0;
        b1 = c.b1;
        b2 = c.b2;
        a1 = -c.a1;
        a2 = -c.a2;
    }

    void clear()
    {
        for (int c = 0; c < kChannels; ++c)
            x1[c] = x2[c] = y1[c] = y2[c] = 0.0f;
    }

    // channel is 0 … kChannels − 1.
    float process(int channel, float x)
    {
        const float y = b0 * x + b1 * x1[channel] + b2 * x2[channel] + a1 * y1[channel] + a2 * y2[channel];
        x2[channel] = x1[channel];
        x1[channel] = x;
        y2[channel] = y1[channel];
        y1[channel] = y;
        return y;
    }
};

} // namespace Ysk::Z5M
