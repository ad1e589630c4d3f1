#pragma once
// Running mean square of one channel (counted twice) or of both, and its root as a level
// within 0..1. Plain state; audio thread.

#include "dsp/effects/kernels/AnalysisSource.h"
#include "dsp/effects/kernels/SeriesDecayCoefficient.h"

#include <algorithm>
#include <cmath>

namespace Vudarar::Dsp {

class RmsEstimator : public AnalysisSource {
public:
    static constexpr float kFloor = 1e-25f;
    static constexpr double kOffset = 1e-25;
    // The pole of a 220-sample window, until the first window is set.
    static constexpr float kInitialCoefficient = 0.99546486f;

    void setWindow(float ms, float sampleRate) { coefficient = SeriesDecayCoefficient::forTime(ms, sampleRate); }
    void reset() { meanSquare = kFloor; }

    // Averages `length` samples of the selected source and answers the level, min(1, √m);
    // a source other than 0..2 or an empty span answers 0 and keeps the mean.
    float process(const float* left, const float* right, int length, long long source)
    {
        if (length < 1 || source < kLeft || source > kBoth)
            return 0.0f;
        if (source == kBoth) {
            for (int i = 0; i < length; ++i)
                add(static_cast<float>(static_cast<double>(left[i] * left[i] + right[i] * right[i]) + kOffset));
        } else {
            const float* channel = source == kLeft ? left : right;
            for (int i = 0; i < length; ++i)
                add(2.0f * channel[i] * channel[i] + kFloor);
        }
        return std::min(1.0f, std::sqrt(meanSquare));
    }

    float getCoefficient() const { return coefficient; }
    float getMeanSquare() const { return meanSquare; }

private:
    void add(float square) { meanSquare = (meanSquare - square) * coefficient + square; }

    float coefficient = kInitialCoefficient;
    float meanSquare = kFloor;
};

} // namespace Vudarar::Dsp
