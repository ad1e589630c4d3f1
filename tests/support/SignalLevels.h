#pragma once
// Level measures of recorded signals shared by the tests: the absolute peak and the RMS level in
// dBFS of a stretch of samples, and a stereo signal recorded block after block. Header-only.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Felu::Test {

// What rmsDb answers for silence or an empty stretch.
constexpr double kSilenceRmsDb = -400.0;

// Largest |sample| of x[from, to) (to held to the size); 0 for an empty stretch.
inline float peakAbs(const std::vector<float>& x, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    float peak = 0.0f;
    for (std::size_t i = from; i < std::min(to, x.size()); ++i)
        peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

// RMS in dBFS of x[from, to) (to held to the size); kSilenceRmsDb for silence.
inline double rmsDb(const std::vector<float>& x, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    to = std::min(to, x.size());
    if (to <= from)
        return kSilenceRmsDb;
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    const double rms = std::sqrt(sum / static_cast<double>(to - from));
    return rms > 0.0 ? 20.0 * std::log10(rms) : kSilenceRmsDb;
}

// Two channels of one length, recorded block after block.
struct StereoSignal {
    std::vector<float> left;
    std::vector<float> right;
    void clear()
    {
        left.clear();
        right.clear();
    }
    std::size_t size() const { return left.size(); }
};

} // namespace Felu::Test
