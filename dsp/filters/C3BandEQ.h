#pragma once
// Three bands in one second-order section: a first-order low shelf at f1 times a first-order
// high shelf at f2, gains in dB (gL below f1, gM between, gH above f2). Allocation-free;
// owned and run by one thread (a voice on the audio thread or a response view on the UI thread).

#include "dsp/base/math/DspMath.h"
#include "dsp/base/math/FastMath.h"
#include "dsp/filters/BiquadFilter.h"

#include <cmath>

namespace Vudarar::Dsp {

template <typename T>
class C3BandEQ : public BiquadFilter<T, T> {
public:
    using Base = BiquadFilter<T, T>;

    static constexpr T kDefaultRate = static_cast<T>(44100.0f);
    static constexpr T kDefaultLowCorner = static_cast<T>(250.0f);
    static constexpr T kDefaultHighCorner = static_cast<T>(8000.0f);
    // Corners are held within [0, this × rate].
    static constexpr T kMaxCornerRatio = static_cast<T>(0.499f);

    C3BandEQ() : Base(kDefaultRate) { this->type = Base::None; }

    // The rate and its inverse; the corners are limited again, the coefficients keep.
    void setRate(T newRate)
    {
        rate = newRate;
        inverseRate = T(1) / newRate;
        this->sampleRate = newRate;
        this->samplePeriod = inverseRate;
        f1 = limitCorner(f1);
        f2 = limitCorner(f2);
    }

    void setGains(T lowDb, T midDb, T highDb)
    {
        gL = lowDb;
        gM = midDb;
        gH = highDb;
    }

    void setCorners(T low, T high)
    {
        f1 = limitCorner(low);
        f2 = limitCorner(high);
    }

    T limitCorner(T f) const
    {
        const T highest = kMaxCornerRatio * rate;
        return f > highest ? highest : (f > T(0) ? f : T(0));
    }

    // The section from the stored gains and corners; `fast` prewarps with fastTanPi instead of tan.
    void updateCoefficients(bool fast)
    {
        const T k1 = prewarp(f1 * inverseRate, fast);
        const T k2 = prewarp(f2 * inverseRate, fast);
        const T lowRatio = std::exp((gL - gM) * Base::kDecibelsToExponent);
        const T highRatio = std::exp((gM - gH) * Base::kDecibelsToExponent);
        T z1, p1, g1, z2, p2, g2;
        shelf(lowRatio, k1 / std::sqrt(lowRatio), z1, p1, g1);
        shelf(highRatio, k2 / std::sqrt(highRatio), z2, p2, g2);
        const T g = std::exp(gH * Base::kDecibelsToExponent) * g1 * g2;
        this->b0 = g;
        this->b1 = g * (z1 + z2);
        this->b2 = g * z1 * z2;
        this->a1 = p1 + p2;
        this->a2 = p1 * p2;
    }

    // One stereo sample in place, transposed direct form II; a tiny offset whose sign flips
    // every sample keeps silent states out of the denormal range.
    void tick(T& left, T& right)
    {
        const T e = this->denormalOffset;
        left = stepWithOffset(this->state, left, e);
        right = stepWithOffset(this->state + 2, right, e);
        this->denormalOffset = -e;
    }

    // One sample of channel `c` without the offset.
    using Base::step;

    T rate = kDefaultRate;
    T inverseRate = T(1) / kDefaultRate;
    T gL = T(0);
    T gM = T(0);
    T gH = T(0);
    T f1 = kDefaultLowCorner;
    T f2 = kDefaultHighCorner;

private:
    static T prewarp(T w, bool fast) { return fast ? Ysk::Z5M::FastMath::fastTanPi(w) : std::tan(static_cast<T>(Ysk::Z5M::DspMath::kPi) * w); }

    static void shelf(T ratio, T k, T& zero, T& pole, T& gain)
    {
        const T ak = ratio * k;
        zero = (ak - T(1)) / (ak + T(1));
        pole = (k - T(1)) / (k + T(1));
        gain = (ak + T(1)) / (k + T(1));
    }

    T stepWithOffset(T* s, T x, T e)
    {
        const T y = this->b0 * x + s[0];
        s[0] = this->b1 * x - this->a1 * y + s[1];
        s[1] = this->b2 * x - this->a2 * y + e;
        return y;
    }
};

} // namespace Vudarar::Dsp
