#include "dsp/effects/eq/ToneEqCore.h"

#include <algorithm>

namespace Ysk::Z5M::ToneEq {

namespace {

constexpr float kToneEqCoreTwoPi = 6.2831855f;
constexpr float kBumpHeight = 15.0f;
constexpr float kBumpWidthSlope = 6.0f;
constexpr float kBumpWidthOffset = 9.0f;
constexpr float kBumpSpan = 0.867f;
constexpr float kBumpStart = 0.1f;
constexpr float kLowShelfSpan = 0.5663f;
constexpr float kLowShelfStart = 0.1f;
constexpr float kHighShelfSpan = 0.3333f;
constexpr float kHighShelfStart = 0.5667f;
constexpr float kTaperSteps = 3.0f;
constexpr float kCurveLowHz = 20.0f;
constexpr float kCurveDecades = 1000.0f;

float unit(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

} // namespace

float highShelfCoefficient(float hz, float rate, float e)
{
    const float w = hz / rate;
    const float p = kHighShelfSlope * w - 2.0f * w * w;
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
    design.d = (kQBase - kQSlope * qValue) * (design.m < 0.0f ? kCutDampingFactor : 1.0f);
    const float c = 1.0f - std::cos(kToneEqCoreTwoPi * hz / rate);
    const float h = 0.5f * c * design.d;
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
    const float position = last > 0 ? static_cast<float>(i) / static_cast<float>(last) : 0.0f;
    return kCurveLowHz * std::pow(kCurveDecades, position);
}

void drawCurve(float* curve, int points, const Drawing& drawing)
{
    points = std::clamp(points, 1, kMaxCurvePoints);
    const int last = points - 1;
    std::fill(curve, curve + points, 0.0f);
    const auto add = [&](int i, float v) {
        if (i >= 0 && i <= last)
            curve[i] += v;
    };

    for (int b = 0; b < drawing.numBumps; ++b) {
        const Drawing::Bump& bump = drawing.bumps[b];
        if (!(std::fabs(bump.gainTerm) > kBandGainDrawThreshold))
            continue;
        const float height = kBumpHeight * (2.0f * unit(bump.gain) - 1.0f);
        const float k = std::exp(kBumpWidthSlope * unit(bump.q) - kBumpWidthOffset);
        const float centre = (kBumpSpan * unit(bump.frequency) + kBumpStart) * static_cast<float>(last);
        for (int i = 0; i <= last; ++i) {
            const float x = static_cast<float>(i) - centre;
            curve[i] += height / (k * x * x + 1.0f);
        }
    }

    const float hl = (unit(drawing.lowGain) - 0.5f) * kHalfRangeDb;
    const float hh = (unit(drawing.highGain) - 0.5f) * kHalfRangeDb;
    const int pl = std::clamp(static_cast<int>((kLowShelfSpan * unit(drawing.lowFrequency) + kLowShelfStart) * last), 0, last);
    const int ph = std::clamp(static_cast<int>((kHighShelfSpan * unit(drawing.highFrequency) + kHighShelfStart) * last), 0, last);
    add(pl, hl);
    add(ph, hh);
    int steps = 0;
    if (last > 0) {
        const float s = kTaperSteps / static_cast<float>(last);
        for (int j = 0;; ++j) {
            const float t = 1.0f - s * static_cast<float>(j + 1);
            if (!(t > 0.0f))
                break;
            const float t2 = t * t;
            add(pl + 1 + j, hl * t2);
            if (pl - j > 0)
                add(pl - 1 - j, hl * (2.0f - t2));
            add(ph - 1 - j, hh * t2);
            if (ph + j < last)
                add(ph + 1 + j, hh * (2.0f - t2));
            ++steps;
        }
    }
    for (int i = 0; i < pl - steps && i <= last; ++i)
        curve[i] += 2.0f * hl;
    for (int i = std::max(ph + steps + 1, 0); i <= last; ++i)
        curve[i] += 2.0f * hh;
}

} // namespace Ysk::Z5M::ToneEq
