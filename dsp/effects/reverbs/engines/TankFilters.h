#pragma once
// The one-pole crossover filters of the reverb tanks, one state pair per line, and the
// coefficient rule they share with FirstOrderFilterQuint. Held by value by the tanks and run on
// their owner's audio thread.

#include "dsp/base/math/DspMath.h"

#include <cmath>

namespace Ysk::Z5M {

namespace TankCrossover {
constexpr float kMinFrequency = 0.0004f;  // of half the sample rate
constexpr float kMaxFrequency = 0.999f;
constexpr float kMaxAngle = 1.5692255f;   // 0.999 of a quarter turn
constexpr float kFlushBelow = 1e-15f;

// The angle of a crossover at f, the frequency over half the sample rate.
inline float angleOf(float f)
{
    if (f < kMinFrequency)
        f = kMinFrequency;
    return f > kMaxFrequency ? kMaxAngle : f * DspMath::kHalfPi;
}

// The feedback coefficient a = (cos − sin) / (cos + sin) of that angle.
inline float feedbackOf(float f)
{
    const float angle = angleOf(f);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return (c - s) / (c + s);
}
} // namespace TankCrossover

// Per line: y = a y + b (x ± previous x); the sign tells low-pass (+) from high-pass (−).
template <int Lines, bool Highpass>
class TankCrossoverBlock {
public:
    // f: the crossover frequency over half the sample rate.
    void setCutoff(float f)
    {
        a = TankCrossover::feedbackOf(f);
        b = Highpass ? 0.5f * (1.0f + a) : 0.5f * (1.0f - a);
    }
    void setCoefficients(float newA, float newB)
    {
        a = newA;
        b = newB;
    }
    // Zeroes the state pairs; the second form also the coefficients.
    void reset()
    {
        for (int k = 0; k < Lines; ++k)
            previousInput[k] = output[k] = 0.0f;
    }
    void resetAll()
    {
        reset();
        a = b = 0.0f;
    }

    float run(int line, float x)
    {
        const float edge = Highpass ? x - previousInput[line] : x + previousInput[line];
        output[line] = a * output[line] + b * edge;
        previousInput[line] = x;
        return output[line];
    }

    // Output states below the flush level become 0 (run after each block).
    void flushTiny()
    {
        for (int k = 0; k < Lines; ++k)
            if (std::fabs(output[k]) < TankCrossover::kFlushBelow)
                output[k] = 0.0f;
    }

    float getA() const { return a; }
    float getB() const { return b; }
    float getOutput(int line) const { return output[line]; }

private:
    float previousInput[Lines] = {};
    float output[Lines] = {};
    float a = 0.0f;
    float b = 0.0f;
};

using TankLowpass = TankCrossoverBlock<4, false>;
using TankHighpass = TankCrossoverBlock<4, true>;

} // namespace Ysk::Z5M
