#pragma once
// Estimates the period of one frame of audio by normalised autocorrelation with a parabolic
// peak refinement. setSize allocates (owner's prepare or a loading thread); analyse runs per frame
// on the audio thread and never allocates.

#include <vector>

namespace Ysk::Z5M {

// Hann window 0.5 - 0.5 cos(2π(k + 1) / (n + 1)) for k = 0 .. n - 1 into out.
void makeHannWindow(float* out, int n);

class PeriodEstimator {
public:
    static constexpr float kPeakFraction = 0.7f;
    static constexpr float kOctavePenalty = 0.15f;

    void setSize(int frameLength, int maxLag);

    // x holds frameLength + maxLag values. Lags are held to 1 .. the maxLag given to setSize.
    // Returns the period in samples (maxLag when nothing was found) and the peak in *confidence.
    float analyse(const float* x, int minLag, int maxLag, float* confidence);

    int getFrameLength() const { return frameLength; }
    int getMaxLag() const { return lagCapacity; }

private:
    int frameLength = 0;
    int lagCapacity = 0;
    std::vector<float> windowed;
    std::vector<float> window;
    std::vector<float> correlation;
};

} // namespace Ysk::Z5M
