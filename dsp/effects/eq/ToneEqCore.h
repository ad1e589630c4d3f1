#pragma once
// The band arithmetic FourBandEQ and ThreeBandEQ share: gain laws, the peaking band built on a
// state-variable filter, the one-pole shelves, the targets of their glides and the drawn
// response curve. Plain functions and records, used on the owning module's audio thread
// (the curve on whichever thread asks for it).

#include "dsp/blocks/smoothing/LinearGlide.h"

#include <cmath>
#include <complex>
#include <cstdint>

namespace Ysk::Z5M::ToneEq {

constexpr float kHalfRangeDb = 15.0f;   // band gains span ±15 dB
constexpr float kShelfLaw = 0.115f;     // exp(dB-half × 0.115) ≈ the square root of the gain
constexpr float kPeakLaw = 0.23f;
constexpr float kLowShelfScale = 13.0f;
constexpr float kQBase = 1.75f;
constexpr float kQSlope = 1.7f;
constexpr float kCutDampingFactor = 2.0f;
constexpr float kHighShelfSlope = 3.14f;
constexpr float kHighShelfBend = 0.7f;
constexpr float kOutputSlope = 4.6052f;
constexpr float kOutputOffset = 2.3026f;
constexpr float kInputOffset = 1e-8f;
constexpr float kShelfFlush = 1e-8f;
constexpr float kDampingLimitBase = 1.98f;
constexpr float kBandGainDrawThreshold = 0.01f;
constexpr int kMaxCurvePoints = 512;

// Gain factors of a normalised band gain v: e ≈ √g for the shelves, g for the peaking bands.
inline float shelfRoot(float v)
{
    return std::exp((v - 0.5f) * kHalfRangeDb * kShelfLaw);
}
inline float peakGain(float v)
{
    return std::exp((v - 0.5f) * kHalfRangeDb * kPeakLaw);
}
inline float shelfGainTerm(float e)
{
    return (e * e - 1.0f) / 2.0f;
}
inline float lowShelfCoefficient(float hz, float rate, float e)
{
    return kLowShelfScale * hz / rate / e;
}
float highShelfCoefficient(float hz, float rate, float e);

// Coefficient and gain term of a shelf from its normalised gain and its frequency.
struct ShelfDesign {
    float coefficient = 0.0f;
    float term = 0.0f;
};
ShelfDesign lowShelf(float gainValue, float hz, float rate);
ShelfDesign highShelf(float gainValue, float hz, float rate);
inline float outputGain(float v)
{
    return std::exp(v * kOutputSlope - kOutputOffset);
}

// Frequency coefficient a, gain term m and damping d of a peaking band.
struct PeakDesign {
    float a = 0.0f;
    float m = 0.0f;
    float d = 0.0f;
};
PeakDesign peakDesign(float gainValue, float qValue, float hz, float rate);

// Highest damping a band may use while its coefficients glide: q(1.98 − a).
inline float dampingLimit(float a)
{
    const float x = kDampingLimitBase - a;
    return x + (0.15f * x * x + 0.3f) * x * x * x;
}

struct PeakState {
    float s1 = 0.0f;
    float s2 = 0.0f;
    float previous = 0.0f;
};
// One step of a peaking band: answers x plus the band.
inline float runPeak(PeakState& st, float x, float a, float m, float d)
{
    st.s1 = st.s1 + a * (d * ((x + st.previous) * m + kInputOffset - st.s1) - st.s2);
    st.s2 = st.s2 + a * st.s1;
    st.previous = x;
    return x + st.s1;
}

struct ShelfState {
    float low = 0.0f;
    float high = 0.0f;
    float previous = 0.0f;
};
inline float runShelves(ShelfState& st, float y, float cLow, float mLow, float cHigh, float mHigh)
{
    const float u = y + st.previous;
    st.low = st.low + cLow * (mLow * u - st.low);
    st.high = st.high + cHigh * (u - st.high);
    st.previous = y;
    return y + st.low + mHigh * (2.0f * y - st.high);
}
void flushShelves(ShelfState& st);

// Writes a design into the targets of consecutive values from `first` (coefficient, term / a, m, d).
inline void setTargets(LinearGlide* first, ShelfDesign d)
{
    first[0].target = d.coefficient;
    first[1].target = d.term;
}
inline void setTargets(LinearGlide* first, PeakDesign d)
{
    first[0].target = d.a;
    first[1].target = d.m;
    first[2].target = d.d;
}

// What the drawn curve shows: the designs of the bands' values held to their ranges, and the
// rate they are for.
struct Drawing {
    PeakDesign peaks[2] = {};
    int numPeaks = 0;
    ShelfDesign low, high;
    float rate = 48000.0f;
};
// Complex responses of the stages at z^-1 = e^{-jw}: a peaking band (runPeak), the two shelves
// (runShelves) and a one-pole low-pass s += c (x - s).
std::complex<double> peakResponse(const PeakDesign& design, std::complex<double> zInverse);
std::complex<double> shelvesResponse(const ShelfDesign& low, const ShelfDesign& high, std::complex<double> zInverse);
std::complex<double> onePoleResponse(double coefficient, std::complex<double> zInverse);
// z^-1 at a frequency in Hz for a rate.
std::complex<double> unitDelayAt(double hz, double rate);
// Writes points values (1..kMaxCurvePoints) in dB on a 20 Hz .. 20 kHz logarithmic grid: the
// response of the shelves and of the peaking bands whose gain term is not negligible.
void drawCurve(float* curve, int points, const Drawing& drawing);
// Frequency in Hz that point i of `points` stands for.
float curveFrequency(int i, int points);

} // namespace Ysk::Z5M::ToneEq
