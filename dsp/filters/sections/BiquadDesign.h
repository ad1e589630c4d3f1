#pragma once
// The cookbook designs of a second-order section, written once for every biquad form in the
// library (direct form I or II, float or double). Pure functions, any thread.

#include "dsp/base/math/DspMath.h"

#include <cmath>

namespace Ysk::Z5M {

// The six terms of a design before they are divided by a0; the section's feedback terms a1, a2
// carry the cookbook's sign (y = (b·x − a1 y1 − a2 y2) / a0).
template <typename T>
struct BiquadCoefficients {
    T b0, b1, b2, a0, a1, a2;

    // Every term divided by a0 (a0 comes back as 1).
    BiquadCoefficients dividedByA0() const { return {b0 / a0, b1 / a0, b2 / a0, T(1), a1 / a0, a2 / a0}; }
    // Every term times 1 / a0, rounded once more than dividedByA0; the form some sections keep.
    BiquadCoefficients scaledByInverseA0() const
    {
        const T n = T(1) / a0;
        return {b0 * n, b1 * n, b2 * n, T(1), a1 * n, a2 * n};
    }
    // b0, b1, b2, a1, a2 into `five` (a0 left out), the layout of sections that ramp their
    // coefficients as one array.
    void copyTo(T (&five)[5]) const
    {
        five[0] = b0;
        five[1] = b1;
        five[2] = b2;
        five[3] = a1;
        five[4] = a2;
    }
};

namespace BiquadDesign {

// The bandwidth term α = sin(w) / 2Q of the cookbook.
template <typename T>
T alphaOf(T sinW, T q)
{
    return sinW / (T(2) * q);
}

// The designs from cos(w) and α, w the centre or corner in radians per sample.
template <typename T>
BiquadCoefficients<T> lowpass(T cosW, T alpha)
{
    const T side = (T(1) - cosW) / T(2);
    return {side, T(1) - cosW, side, T(1) + alpha, T(-2) * cosW, T(1) - alpha};
}

template <typename T>
BiquadCoefficients<T> highpass(T cosW, T alpha)
{
    const T side = (T(1) + cosW) / T(2);
    return {side, -(T(1) + cosW), side, T(1) + alpha, T(-2) * cosW, T(1) - alpha};
}

// Constant 0 dB peak gain.
template <typename T>
BiquadCoefficients<T> bandpass(T cosW, T alpha)
{
    return {alpha, T(0), -alpha, T(1) + alpha, T(-2) * cosW, T(1) - alpha};
}

template <typename T>
BiquadCoefficients<T> notch(T cosW, T alpha)
{
    return {T(1), T(-2) * cosW, T(1), T(1) + alpha, T(-2) * cosW, T(1) - alpha};
}

// `a` is the cookbook's A = 10^(dB / 40).
template <typename T>
BiquadCoefficients<T> peaking(T cosW, T alpha, T a)
{
    return {T(1) + alpha * a, T(-2) * cosW, T(1) - alpha * a, T(1) + alpha / a, T(-2) * cosW, T(1) - alpha / a};
}

// The shelves take 2√A·α (the cookbook's slope term) as `rootAlpha`.
template <typename T>
BiquadCoefficients<T> lowShelf(T cosW, T rootAlpha, T a)
{
    const T c = cosW;
    return {a * ((a + 1) - (a - 1) * c + rootAlpha), T(2) * a * ((a - 1) - (a + 1) * c),
            a * ((a + 1) - (a - 1) * c - rootAlpha),   (a + 1) + (a - 1) * c + rootAlpha,
            T(-2) * ((a - 1) + (a + 1) * c),           (a + 1) + (a - 1) * c - rootAlpha};
}

template <typename T>
BiquadCoefficients<T> highShelf(T cosW, T rootAlpha, T a)
{
    const T c = cosW;
    return {a * ((a + 1) + (a - 1) * c + rootAlpha), T(-2) * a * ((a - 1) + (a + 1) * c),
            a * ((a + 1) + (a - 1) * c - rootAlpha),   (a + 1) - (a - 1) * c + rootAlpha,
            T(2) * ((a - 1) - (a + 1) * c),            (a + 1) - (a - 1) * c - rootAlpha};
}

// The pole of the bilinear first-order section with its corner at `halfW` = π f / rate:
// −sin(π/4 − halfW) / sin(π/4 + halfW), which is −(1 − tan halfW) / (1 + tan halfW).
template <typename T>
T firstOrderPole(T halfW)
{
    const T quarter = static_cast<T>(DspMath::kPiDouble / 4.0);
    return -std::sin(quarter - halfW) / std::sin(quarter + halfW);
}

// First-order sections from their pole; a0 is 1 and the second-order terms are 0.
template <typename T>
BiquadCoefficients<T> firstOrderLowpass(T pole)
{
    const T b = (T(1) + pole) / T(2);
    return {b, b, T(0), T(1), pole, T(0)};
}

template <typename T>
BiquadCoefficients<T> firstOrderHighpass(T pole)
{
    const T b = (T(1) - pole) / T(2);
    return {b, -b, T(0), T(1), pole, T(0)};
}


// The same designs from the prewarped corner k = tan(w / 2) and w = k / Q: one division fewer
// per design and a different rounding, kept for the sections that were voiced with it. `v` is
// the linear gain 10^(|dB| / 20) and the boosting forms are given; a cut is its boost inverted.
namespace Prewarped {

template <typename T>
BiquadCoefficients<T> lowpass(T k, T w)
{
    const T k2 = k * k;
    return {k2, T(2) * k2, k2, T(1) + w + k2, T(2) * (k2 - T(1)), T(1) - w + k2};
}

template <typename T>
BiquadCoefficients<T> highpass(T k, T w)
{
    const T k2 = k * k;
    return {T(1), T(-2), T(1), T(1) + w + k2, T(2) * (k2 - T(1)), T(1) - w + k2};
}

template <typename T>
BiquadCoefficients<T> bandpass(T k, T w)
{
    const T k2 = k * k;
    return {w, T(0), -w, T(1) + w + k2, T(2) * (k2 - T(1)), T(1) - w + k2};
}

template <typename T>
BiquadCoefficients<T> notch(T k, T w)
{
    const T k2 = k * k;
    return {T(1) + k2, T(2) * (k2 - T(1)), T(1) + k2, T(1) + w + k2, T(2) * (k2 - T(1)), T(1) - w + k2};
}

template <typename T>
BiquadCoefficients<T> peakBoost(T k, T w, T v)
{
    const T k2 = k * k;
    return {T(1) + v * w + k2, T(2) * (k2 - T(1)), T(1) - v * w + k2,
            T(1) + w + k2,     T(2) * (k2 - T(1)), T(1) - w + k2};
}

template <typename T>
BiquadCoefficients<T> lowShelfBoost(T k, T w, T v, T rootV)
{
    const T k2 = k * k;
    return {T(1) + rootV * w + v * k2, T(2) * (v * k2 - T(1)), T(1) - rootV * w + v * k2,
            T(1) + w + k2,             T(2) * (k2 - T(1)),     T(1) - w + k2};
}

template <typename T>
BiquadCoefficients<T> highShelfBoost(T k, T w, T v, T rootV)
{
    const T k2 = k * k;
    return {v + rootV * w + k2, T(2) * (k2 - v), v - rootV * w + k2,
            T(1) + w + k2,      T(2) * (k2 - T(1)), T(1) - w + k2};
}

// The inverse section: numerator and denominator exchanged (a boost becomes the matching cut).
template <typename T>
BiquadCoefficients<T> inverted(const BiquadCoefficients<T>& c)
{
    return {c.a0, c.a1, c.a2, c.b0, c.b1, c.b2};
}

} // namespace Prewarped

} // namespace BiquadDesign

} // namespace Ysk::Z5M
