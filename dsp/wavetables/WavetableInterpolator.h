#pragma once
// The three table interpolators of the wavetable render kernels, over a float or a lane vector:
// linear, four-point cubic Hermite (Catmull-Rom) and a four-point second-order z-form. Pure.

namespace Vudarar::Dsp {

struct WavetableInterpolator {
    enum Kind { kLinear = 0, kCubicHermite = 1, kZForm = 2 };
    static constexpr int kNumKinds = 3;

    // Value between y0 (x = 0) and y1 (x = 1); ym1 and y2 are the outer neighbours.
    template <typename T>
    static T linear(T y0, T y1, T x)
    {
        return (y1 - y0) * x + y0;
    }

    template <typename T>
    static T cubicHermite(T ym1, T y0, T y1, T y2, T x)
    {
        const T c = y1 - ym1;
        const T a = ((y0 - y1) * 3.0f + y2) - ym1;
        const T b = ((y1 - y0) * 4.0f + ((ym1 + ym1) - y0)) - y2;
        return ((x * 0.5f) * ((a * x + b) * x + c)) + y0;
    }

    template <typename T>
    static T zForm(T ym1, T y0, T y1, T y2, T x)
    {
        const T z = x + (-0.5f);
        const T inner = y0 + y1;
        const T outer = y2 + ym1;
        const T c0 = outer * (-0.125f) + inner * 0.625f;
        return (((outer - inner) * 0.5f) * z + (y1 - y0)) * z + c0;
    }
};

} // namespace Vudarar::Dsp
