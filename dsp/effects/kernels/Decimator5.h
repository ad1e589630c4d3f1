#pragma once
// The 2:1 half-band decimator of the oversampling stages: an 11-tap half-band low-pass in
// transposed form keeping one output per pair of high-rate samples. Over float or a float
// vector (two or four lanes). Audio thread; the shared taps are built once on first use.

#include "dsp/oscillators/VSimd.h"

namespace Vudarar::Dsp {

// The taps of the half-band low-pass (c3, 0, c2, 0, c1, centre, c1, 0, c2, 0, c3), each
// broadcast to every lane of T. c1 + c2 + c3 = 0.25, so the DC gain is 1.
template <typename T>
struct HalfBandTaps {
    static constexpr float kC1 = 0.300578028f;
    static constexpr float kC2 = -0.0635838136f;
    static constexpr float kC3 = 0.0130057801f;
    static constexpr float kCentre = 0.5f;

    // Built on first use; thread-safe as a function-local static.
    static const HalfBandTaps& shared()
    {
        static const HalfBandTaps taps { splatOf<T>(kC1), splatOf<T>(kC2), splatOf<T>(kC3), splatOf<T>(kCentre) };
        return taps;
    }

    T c1;
    T c2;
    T c3;
    T centre;
};

template <typename T>
class Decimator5 {
public:
    // One low-rate sample from a pair of consecutive high-rate samples, `a` first.
    T process(T a, T b)
    {
        const HalfBandTaps<T>& taps = HalfBandTaps<T>::shared();
        const T outer = taps.c3 * a;
        const T result = s5 + outer;
        s5 = s4 + taps.c2 * a;
        s4 = s3 + taps.c1 * a;
        s3 = s2 + taps.c1 * a + taps.centre * b;
        s2 = s1 + taps.c2 * a;
        s1 = outer;
        return result;
    }

    void reset() { s1 = s2 = s3 = s4 = s5 = T {}; }

private:
    T s1 {};
    T s2 {};
    T s3 {};
    T s4 {};
    T s5 {};
};

} // namespace Vudarar::Dsp
