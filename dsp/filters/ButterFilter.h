#pragma once
// A resonant 12 dB (N = 1) or 24 dB (N = 2) low-pass or high-pass: N identical biquad
// sections in series from a bilinear Butterworth design whose damping the resonance lowers.
// Allocation-free; owned and run by one thread (audio thread in voices, UI thread in views).

#include "dsp/base/math/DspMath.h"
#include "dsp/base/math/FastMath.h"
#include "dsp/filters/BiquadFilter.h"

#include <cmath>

namespace Vudarar::Dsp {

template <typename T, typename C, int N>
class ButterFilter {
public:
    static_assert(N == 1 || N == 2, "12 dB or 24 dB only");

    static constexpr C kMinCutoff = static_cast<C>(0.0001f);
    static constexpr C kMaxCutoff = static_cast<C>(0.49f);
    static constexpr C kInitialCutoff = static_cast<C>(0.12f);
    static constexpr C kMaxDamping = static_cast<C>(1.4142135f);
    // Damping falls by this per unit of resonance, down to the floor at resonance 1.
    static constexpr C kDampingSlope = static_cast<C>(N == 1 ? 1.3642136f : 1.2142135f);
    static constexpr C kDampingFloor = static_cast<C>(N == 1 ? 0.049999952f : 0.20000005f);
    static constexpr C kLowPassGain = static_cast<C>(2);

    using Section = BiquadFilter<T, C>;

    ButterFilter() { updateCoefficients(true); }

    // Clears every section and rate; the coefficients are kept, then updated with the short sine.
    void setSampleRate(C rate)
    {
        for (Section& s : sections)
            s.setSampleRate(rate);
        updateCoefficients(false);
    }

    // Coefficients only; the state runs on.
    void setCutoffAndResonance(C newCutoff, C newResonance)
    {
        cutoff = newCutoff;
        resonance = newResonance;
        updateCoefficients(false);
    }

    // The section damping of resonance `r`: negative reads as 0, above 1 holds the floor.
    static C dampingFor(C r)
    {
        if (!(r > C(0)))
            return kMaxDamping;
        if (r > C(1))
            return kDampingFloor;
        return kMaxDamping - kDampingSlope * r;
    }

    void updateCoefficients(bool exactSine)
    {
        C x = cutoff;
        x = x < kMinCutoff ? kMinCutoff : (x > kMaxCutoff ? kMaxCutoff : x);
        if (!(x == x))
            x = kMinCutoff;
        const C theta1 = static_cast<C>(Ysk::Z5M::DspMath::kPiDouble * static_cast<double>(x));
        const C theta2 = static_cast<C>(Ysk::Z5M::DspMath::kPiDouble * (0.5 - static_cast<double>(x)));
        const C s1 = exactSine ? std::sin(theta1) : Ysk::Z5M::FastMath::shortSine(theta1);
        const C s2 = exactSine ? std::sin(theta2) : Ysk::Z5M::FastMath::shortSine(theta2);
        const C c = highPass ? s1 / s2 : s2 / s1;
        const C g = highPass ? -kLowPassGain : kLowPassGain;
        const C d = dampingFor(resonance);
        const C dc = d * c;
        const C c2 = c * c;
        const C n = C(1) / (dc + C(1) + c2);
        const C nb1 = g * n;
        const C na1 = static_cast<C>((1.0 - static_cast<double>(c2)) * static_cast<double>(nb1));
        const C na2 = (C(1) - dc + c2) * n;
        for (Section& s : sections) {
            s.b0 = n;
            s.b1 = nb1;
            s.b2 = n;
            s.a1 = na1;
            s.a2 = na2;
        }
    }

    // One sample of channel `ch` through the sections in order.
    T process(int ch, T x)
    {
        for (Section& s : sections)
            x = s.step(ch, x);
        return x;
    }

    void clear()
    {
        for (Section& s : sections)
            s.clear();
    }

    Section sections[N];
    C cutoff = kInitialCutoff;
    C resonance = C(0);
    bool highPass = false;
};

} // namespace Vudarar::Dsp
