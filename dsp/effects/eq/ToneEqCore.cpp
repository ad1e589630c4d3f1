/*
 * Turns normalised gains, Qs and frequencies into shelf and peak coefficients, and evaluates the
 * same filters as complex responses for the drawn curve. The response formulas mirror the
 * per-sample steps runPeak and runShelves, so a change to either side must be made to both.
 */
#include "dsp/effects/eq/ToneEqCore.h"

#include "dsp/base/math/DspMath.h"

#include <algorithm>

namespace Ysk::Z5M::ToneEq {

namespace {

constexpr float kCurveLowHz = 20.0f;
// A frequency ratio, not a count of decades: 20 Hz times 1000 is 20 kHz.
constexpr float kCurveDecades = 1000.0f;
constexpr double kCurveMagnitudeFloor = 1e-6; // -120 dB

} // namespace

float highShelfCoefficient(float hz, float rate, float e)
{
    const float w = hz / rate;
    const float p = kHighShelfSlope * w - 2.0f * w * w;
    // The cap matters near Nyquist: with e = 1 and hz at half the rate, p is 1.57 - 0.5 = 1.07,
    // which is held to 1.
    return std::min(1.0f, ((1.0f - e) * kHighShelfBend * p + e) * p);
}

ShelfDesign lowShelf(float gainValue, float hz, float rate)
{
    const float e = shelfRoot(gainValue);
    return {lowShelfCoefficient(hz, rate, e), shelfGainTerm(e)};
}

ShelfDesign highShelf(float gainValue, float hz, float rate)
{
    const float e = shelfRoot(gainValue);
    return {highShelfCoefficient(hz, rate, e), shelfGainTerm(e)};
}

PeakDesign peakDesign(float gainValue, float qValue, float hz, float rate)
{
    PeakDesign design;
    design.m = (peakGain(gainValue) - 1.0f) / 2.0f;
    // A cut gets twice the damping of a boost: qValue 0.5 gives 0.9 for a boost and 1.8 for a cut.
    design.d = (kQBase - kQSlope * qValue) * (design.m < 0.0f ? kCutDampingFactor : 1.0f);
    const float c = 1.0f - std::cos(DspMath::kTwoPi * hz / rate);
    const float h = 0.5f * c * design.d;
    // The positive root of a² + c·d·a = 2c. Without damping it reduces to 2 sin(w / 2), w being
    // the angle per sample.
    design.a = std::sqrt(h * h + 2.0f * c) - h;
    return design;
}

void flushShelves(ShelfState& st)
{
    if (std::fabs(st.low) < kShelfFlush)
        st.low = 0.0f;
    if (std::fabs(st.high) < kShelfFlush)
        st.high = 0.0f;
}

float curveFrequency(int i, int points)
{
    const int last = points - 1;
    // A single point has no span to divide by and stands for 20 Hz.
    const float position = last > 0 ? static_cast<float>(i) / static_cast<float>(last) : 0.0f;
    return kCurveLowHz * std::pow(kCurveDecades, position);
}

std::complex<double> peakResponse(const PeakDesign& design, std::complex<double> zInverse)
{
    // s1 = z⁻¹s1 + a(d(m(1 + z⁻¹)x − z⁻¹s1) − z⁻¹s2), s2 = a s1 / (1 − z⁻¹); the band adds s1.
    const double a = design.a, d = design.d, m = design.m;
    const std::complex<double> one(1.0, 0.0);
    // The inner division has no value at 0 Hz, where zInverse is 1; the curve grid starts above
    // it.
    const std::complex<double> denominator =
        one - zInverse + a * d * zInverse + a * a * zInverse / (one - zInverse);
    return one + a * d * m * (one + zInverse) / denominator;
}

std::complex<double> shelvesResponse(const ShelfDesign& low, const ShelfDesign& high, std::complex<double> zInverse)
{
    const std::complex<double> one(1.0, 0.0);
    // The input is the sum of two samples, so this reaches 2 at 0 Hz. There the low shelf gives 1
    // + 2·term = e², and the high shelf's 2 - smoothed vanishes.
    const auto smoothed = [&](double c) { return c * (one + zInverse) / (one - (1.0 - c) * zInverse); };
    return one + static_cast<double>(low.term) * smoothed(low.coefficient)
           + static_cast<double>(high.term) * (2.0 - smoothed(high.coefficient));
}

std::complex<double> onePoleResponse(double coefficient, std::complex<double> zInverse)
{
    return coefficient / (1.0 - (1.0 - coefficient) * zInverse);
}

std::complex<double> unitDelayAt(double hz, double rate)
{
    return std::polar(1.0, -static_cast<double>(DspMath::kTwoPi) * hz / rate);
}

void drawCurve(float* curve, int points, const Drawing& drawing)
{
    points = std::clamp(points, 1, kMaxCurvePoints);
    for (int i = 0; i < points; ++i) {
        const std::complex<double> zInverse = unitDelayAt(curveFrequency(i, points), drawing.rate);
        std::complex<double> h = shelvesResponse(drawing.low, drawing.high, zInverse);
        for (int b = 0; b < drawing.numPeaks; ++b) {
            if (std::fabs(drawing.peaks[b].m) > kBandGainDrawThreshold)
                h *= peakResponse(drawing.peaks[b], zInverse);
        }
        curve[i] = static_cast<float>(DspMath::gainToDecibels(std::max(std::abs(h), kCurveMagnitudeFloor)));
    }
}

} // namespace Ysk::Z5M::ToneEq
