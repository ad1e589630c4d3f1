#pragma once
// Band splitter and anti-aliasing low-pass made of two frequency-warped allpass branches whose
// sum is the low band. Embedded by value in effects and the pitch analysis; users may inline the
// step. Runs on the owner's audio thread.

#include "dsp/base/math/Denormals.h"

#include <cmath>

namespace Ysk::Z5M {

struct CrossoverFilter {
    static constexpr double kMinFrequency = 0.0004;
    static constexpr double kMaxFrequency = 0.999;
    static constexpr double kDenormalOffset = -Ysk::Z5M::Denormals::kAntiDenormalInputOffsetDouble;
    static constexpr double kFirstConstant = 0.1489;
    static constexpr double kSecondConstant = 0.6017;

    // x1, x2 (input history), y1', y1'', y2', y2'', z'.
    double x1 = 0.0, x2 = 0.0;
    double y1a = 0.0, y1b = 0.0;
    double y2a = 0.0, y2b = 0.0;
    double za = 0.0;
    double k = 0.0;
    double p1 = 0.0, q1 = 0.0, p2 = 0.0, q2 = 0.0;
    double offset = kDenormalOffset;
    double firstConstant = kFirstConstant;
    double secondConstant = kSecondConstant;

    CrossoverFilter() { setFrequency(0.5f); }

    // f is a fraction of Nyquist, clamped to kMinFrequency..kMaxFrequency.
    void setFrequency(float f);
    void clear() { x1 = x2 = y1a = y1b = y2a = y2b = za = 0.0; }
    bool isStateFinite() const { return std::isfinite(x1 + x2 + y1a + y1b + y2a + y2b + za); }

    // One step of the low band.
    double processLowBand(double input)
    {
        double low = 0.0, high = 0.0;
        processBands(input, low, high);
        return low;
    }

    // One step of both bands: the low band is the branch sum, the high band their difference.
    void processBands(double input, double& low, double& high)
    {
        const double x0 = 0.5 * input + offset;
        const double y1 = x2 + p1 * (y1a - x1) + q1 * (y1b - x0);
        const double y2 = x2 + p2 * (y2a - x1) + q2 * (y2b - x0);
        const double z = y2a + k * (za - y2);
        x2 = x1;
        x1 = x0;
        y1b = y1a;
        y1a = y1;
        y2b = y2a;
        y2a = y2;
        za = z;
        low = y1 + z;
        high = y1 - z;
    }
};

} // namespace Ysk::Z5M
