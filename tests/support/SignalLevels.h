#pragma once
// Level measures of recorded signals shared by the tests: the absolute peak, the largest
// difference of two signals, the RMS (linear and in dBFS) and the mean power in dB of a stretch of
// samples, the period of a level that repeats, and a stereo signal recorded block after block.
// Header-only.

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

// Largest |a[i] - b[i]|; infinite when the two differ in length.
inline float largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return INFINITY;
    float largest = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::fabs(a[i] - b[i]));
    return largest;
}

// RMS of x[from, to) (to held to the size), linear; 0 for an empty stretch.
inline double rmsLinear(const std::vector<float>& x, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    to = std::min(to, x.size());
    if (to <= from)
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// RMS in dBFS of x[from, to) (to held to the size); kSilenceRmsDb for silence.
inline double rmsDb(const std::vector<float>& x, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    const double rms = rmsLinear(x, from, to);
    return rms > 0.0 ? 20.0 * std::log10(rms) : kSilenceRmsDb;
}

// Mean power in dB of x[from, to) (to held to the size) with kPowerFloor added, so that silence
// and an empty stretch read -300 dB.
constexpr double kPowerFloor = 1e-30;
inline double meanPowerDb(const std::vector<float>& x, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    to = std::min(to, x.size());
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    const std::size_t count = to > from ? to - from : 1;
    return 10.0 * std::log10(sum / static_cast<double>(count) + kPowerFloor);
}

// The period, in samples, of the level of `out` measured over windows of `window` samples from
// `from`: the lag of the largest autocorrelation of the mean-free levels between half and one and
// a half times `expected`, refined by a parabola. `halfShare` answers the autocorrelation at half
// that lag against the one at the lag (a level that repeats twice a turn would read near 1).
struct LevelPeriod {
    double samples = 0.0;
    double correlation = 0.0; // at the lag, against the levels' own power
    double halfShare = 0.0;
};

inline LevelPeriod levelPeriod(const std::vector<float>& out, std::size_t from, std::size_t window, double expected)
{
    std::vector<double> levels;
    for (std::size_t at = from; at + window <= out.size(); at += window)
        levels.push_back(rmsLinear(out, at, at + window));
    double mean = 0.0;
    for (const double l : levels)
        mean += l / static_cast<double>(levels.size());
    for (double& l : levels)
        l -= mean;
    auto correlation = [&](std::size_t lag) {
        double sum = 0.0;
        for (std::size_t j = 0; j + lag < levels.size(); ++j)
            sum += levels[j] * levels[j + lag];
        return sum / static_cast<double>(levels.size() - lag);
    };
    const double lagExpected = expected / static_cast<double>(window);
    const auto first = static_cast<std::size_t>(lagExpected / 2.0);
    const auto last = static_cast<std::size_t>(lagExpected * 1.5);
    std::size_t best = first;
    for (std::size_t lag = first; lag <= last; ++lag)
        if (correlation(lag) > correlation(best))
            best = lag;
    const double a = correlation(best - 1), b = correlation(best), c = correlation(best + 1);
    const double shift = (a - 2.0 * b + c) != 0.0 ? 0.5 * (a - c) / (a - 2.0 * b + c) : 0.0;
    return { (static_cast<double>(best) + shift) * static_cast<double>(window), b / correlation(0),
             correlation(best / 2) / b };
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
