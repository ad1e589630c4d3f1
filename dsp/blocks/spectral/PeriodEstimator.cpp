/*
 * Finds the period of a frame as the lag at which the windowed frame best matches a shifted copy
 * of itself, scaled by the frame's energy. setSize has to come first, because it builds the window
 * and sizes the buffers that analyse works in. analyse overwrites two of those buffers, so one
 * object can't serve two calls at once.
 */
#include "dsp/blocks/spectral/PeriodEstimator.h"

#include "dsp/base/math/DspMath.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {
}

void makeHannWindow(float* out, int n)
{
    if (out == nullptr || n <= 0)
        return;
    // With n + 1 in the divisor and the first angle one step in, neither end is zero: n = 3 gives
    // 0.5, 1, 0.5.
    const double step = DspMath::kTwoPiDouble / (static_cast<double>(n) + 1.0);
    double angle = 0.0;
    for (int k = 0; k < n; ++k) {
        angle += step;
        out[k] = static_cast<float>(0.5 - 0.5 * std::cos(angle));
    }
}

void PeriodEstimator::setSize(int newFrameLength, int maxLag)
{
    frameLength = std::max(newFrameLength, 0);
    lagCapacity = std::max(maxLag, 1);
    windowed.assign(static_cast<std::size_t>(frameLength), 0.0f);
    window.assign(static_cast<std::size_t>(frameLength), 0.0f);
    correlation.assign(static_cast<std::size_t>(lagCapacity) + 1, 0.0f);
    makeHannWindow(window.data(), frameLength);
}

float PeriodEstimator::analyse(const float* x, int minLag, int maxLag, float* confidence)
{
    maxLag = std::clamp(maxLag, 1, std::max(lagCapacity, 1));
    minLag = std::clamp(minLag, 1, maxLag);
    float result = static_cast<float>(maxLag);
    float best = 0.0f;
    if (x == nullptr || correlation.empty()) {
        if (confidence != nullptr)
            *confidence = best;
        return result;
    }

    float energy = 0.0f;
    for (int k = 0; k < frameLength; ++k) {
        windowed[static_cast<std::size_t>(k)] = window[static_cast<std::size_t>(k)] * x[k];
        energy += windowed[static_cast<std::size_t>(k)] * x[k];
    }
    const float norm = energy > 0.0f ? 1.0f / energy : 0.0f;

    float* r = correlation.data();
    r[minLag - 1] = 0.0f;
    bool wentNegative = false;
    for (int lag = minLag; lag < maxLag; ++lag) {
        float sum = 0.0f;
        for (int k = 0; k < frameLength; ++k)
            sum += windowed[static_cast<std::size_t>(k)] * x[k + lag];
        const float c = norm * sum;
        r[lag] = c;
        // Peaks count only after the correlation has dipped below zero, which passes over the
        // slope falling from lag 0. The dip needs lag > minLag, so r[lag - 2] below was written in
        // this call.
        if (!wentNegative) {
            wentNegative = c < 0.0f && lag > minLag;
            continue;
        }
        const float peak = r[lag - 1];
        if (!(peak > c && peak > r[lag - 2] && peak > kPeakFraction * best))
            continue;
        const float d = c - r[lag - 2];
        // Above zero, since peak exceeds both neighbours. For 0.5, 0.8, 0.7 it is 0.4 and d is
        // 0.2, so the lag moves by 0.25 and the peak rises to 0.8125.
        const float den = 2.0f * peak - c - r[lag - 2];
        const float refinedLag = static_cast<float>(lag - 1) + 0.5f * d / den;
        const float refinedPeak = peak + 0.125f * d * d / den;
        r[lag - 1] = refinedPeak;
        const float clipped = std::min(1.0f, refinedPeak);
        // Longer lags are marked down: at twice the current lag the factor is about 0.896, so a
        // peak must be some 12 percent higher to win.
        const float score = best == 0.0f ? clipped : clipped * (1.0f - kOctavePenalty * std::log(refinedLag / result));
        if (score > best) {
            best = clipped;
            result = refinedLag;
        }
    }
    if (confidence != nullptr)
        *confidence = best;
    return result;
}

} // namespace Ysk::Z5M
