#pragma once
// Measurements of rendered audio for DSP tests: a radix-2 FFT, Hann-windowed Welch power
// spectra, the transform of an impulse response at one frequency, an interpolated spectral peak,
// band levels and power shares, RMS levels over a stretch of time, the largest sample step and
// finiteness checks. Header-only.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace Felu::Test {

constexpr double kTestPi = 3.14159265358979323846;

// In-place iterative radix-2 FFT, unnormalised both ways (the inverse uses e^(+i...)); the size
// must be a power of two.
inline void fftInPlace(std::vector<std::complex<double>>& data, bool inverse = false)
{
    const std::size_t n = data.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const double angle = (inverse ? 2.0 : -2.0) * kTestPi / static_cast<double>(length);
        const std::complex<double> unit(std::cos(angle), std::sin(angle));
        for (std::size_t start = 0; start < n; start += length) {
            std::complex<double> w(1.0, 0.0);
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> even = data[start + k];
                const std::complex<double> odd = data[start + k + length / 2] * w;
                data[start + k] = even + odd;
                data[start + k + length / 2] = even - odd;
                w *= unit;
            }
        }
    }
}

inline double hann(std::size_t i, std::size_t size)
{
    return 0.5 - 0.5 * std::cos(2.0 * kTestPi * static_cast<double>(i) / static_cast<double>(size));
}

// Power of `size` / 2 + 1 bins from `signal` + offset, Hann-windowed.
inline std::vector<double> powerSpectrum(const std::vector<float>& signal, std::size_t offset, std::size_t size)
{
    std::vector<std::complex<double>> frame(size);
    for (std::size_t i = 0; i < size; ++i)
        frame[i] = static_cast<double>(signal[offset + i]) * hann(i, size);
    fftInPlace(frame);
    std::vector<double> power(size / 2 + 1);
    for (std::size_t k = 0; k < power.size(); ++k)
        power[k] = std::norm(frame[k]);
    return power;
}

// Welch average over Hann windows of `size` with half overlap.
inline std::vector<double> welchSpectrum(const std::vector<float>& signal, std::size_t size)
{
    std::vector<double> sum(size / 2 + 1, 0.0);
    std::size_t frames = 0;
    for (std::size_t offset = 0; offset + size <= signal.size(); offset += size / 2, ++frames) {
        const std::vector<double> power = powerSpectrum(signal, offset, size);
        for (std::size_t k = 0; k < sum.size(); ++k)
            sum[k] += power[k];
    }
    for (double& value : sum)
        value /= static_cast<double>(std::max<std::size_t>(frames, 1));
    return sum;
}

// Mean power of the bins from `low` to `high` Hz, in dB.
inline double bandLevelDb(const std::vector<double>& spectrum, double sampleRate, double low, double high)
{
    const double binWidth = sampleRate / (2.0 * static_cast<double>(spectrum.size() - 1));
    const auto first = static_cast<std::size_t>(std::max(1.0, std::ceil(low / binWidth)));
    const auto last = std::min(spectrum.size() - 1, static_cast<std::size_t>(std::floor(high / binWidth)));
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t k = first; k <= last; ++k, ++count)
        sum += spectrum[k];
    return 10.0 * std::log10(sum / static_cast<double>(std::max<std::size_t>(count, 1)) + 1e-300);
}

// Share of the power of `spectrum` (from powerSpectrum or welchSpectrum) in the bins from `low`
// to `high` Hz, against all bins but the DC one.
inline double powerShareBetween(const std::vector<double>& spectrum, double sampleRate, double low, double high)
{
    const double binWidth = sampleRate / (2.0 * static_cast<double>(spectrum.size() - 1));
    double inside = 0.0;
    double all = 0.0;
    for (std::size_t k = 1; k < spectrum.size(); ++k) {
        const double hz = static_cast<double>(k) * binWidth;
        all += spectrum[k];
        inside += hz >= low && hz <= high ? spectrum[k] : 0.0;
    }
    return all > 0.0 ? inside / all : 0.0;
}

// Frequency of the strongest bin of `power` (a spectrum of `size` points) among bins
// first..last, refined by a parabola through the log powers of the bin and its neighbours.
inline double refinedPeakFrequency(const std::vector<double>& power, double sampleRate, std::size_t size,
                                   std::size_t first, std::size_t last)
{
    first = std::max<std::size_t>(first, 1);
    last = std::min(last, power.size() - 2);
    std::size_t best = first;
    for (std::size_t k = first; k <= last; ++k)
        if (power[k] > power[best])
            best = k;
    const double a = std::log(power[best - 1] + 1e-300);
    const double b = std::log(power[best] + 1e-300);
    const double c = std::log(power[best + 1] + 1e-300);
    const double denominator = a - 2.0 * b + c;
    const double shift = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    return (static_cast<double>(best) + shift) * sampleRate / static_cast<double>(size);
}

// Frequency of the strongest bin of one Hann window of `size` from the start, refined by
// a parabola through the log powers of the bin and its neighbours.
inline double peakFrequency(const std::vector<float>& signal, double sampleRate, std::size_t size)
{
    const std::vector<double> power = powerSpectrum(signal, 0, size);
    return refinedPeakFrequency(power, sampleRate, size, 1, power.size());
}

// The same within a semitone of `note` (Hz): the partial nearest a note when a stronger one (an
// overtone) lies elsewhere.
inline double peakFrequencyNear(const std::vector<float>& signal, double sampleRate, std::size_t size, double note)
{
    const std::vector<double> power = powerSpectrum(signal, 0, size);
    const double bin = sampleRate / static_cast<double>(size);
    const double semitone = std::pow(2.0, 1.0 / 12.0);
    return refinedPeakFrequency(power, sampleRate, size, static_cast<std::size_t>(note / semitone / bin),
                                static_cast<std::size_t>(note * semitone / bin) + 1);
}

// The transform of the whole of `h` (an impulse response, unwindowed) at `frequency`: the complex
// response of the system that answered it.
template <typename Sample>
std::complex<double> transformAt(const std::vector<Sample>& h, double sampleRate, double frequency)
{
    const double angle = -2.0 * kTestPi * frequency / sampleRate;
    std::complex<double> sum(0.0, 0.0);
    for (std::size_t n = 0; n < h.size(); ++n)
        sum += static_cast<double>(h[n]) * std::polar(1.0, angle * static_cast<double>(n));
    return sum;
}

// Magnitude of the Hann-windowed transform of the whole signal at one frequency, for
// lengths that are not a power of two; exact on a whole number of cycles over the signal.
inline double windowedMagnitudeAt(const std::vector<float>& signal, double sampleRate, double frequency)
{
    std::complex<double> sum(0.0, 0.0);
    const double angle = -2.0 * kTestPi * frequency / sampleRate;
    for (std::size_t i = 0; i < signal.size(); ++i)
        sum += static_cast<double>(signal[i]) * hann(i, signal.size()) *
            std::polar(1.0, angle * static_cast<double>(i));
    return std::abs(sum);
}

// RMS level in dB of `samples` between `fromSeconds` and `toSeconds` at `sampleRate` (the
// stretch cut to the signal); an empty or silent stretch reads `silenceDb`.
inline double levelDbBetween(const std::vector<float>& samples, double sampleRate, double fromSeconds,
                             double toSeconds, double silenceDb)
{
    const auto begin = std::min(samples.size(), static_cast<std::size_t>(fromSeconds * sampleRate));
    const auto end = std::min(samples.size(), static_cast<std::size_t>(toSeconds * sampleRate));
    double sum = 0.0;
    for (std::size_t i = begin; i < end; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    const double mean = end > begin ? sum / static_cast<double>(end - begin) : 0.0;
    return mean > 0.0 ? 10.0 * std::log10(mean) : silenceDb;
}

// The largest step between neighbouring samples of `samples`, the first taken from `previous`
// (the last sample before them): a click shows as a step larger than the signal's own.
inline float largestSampleStep(const std::vector<float>& samples, float previous)
{
    float largest = 0.0f;
    for (const float v : samples) {
        largest = std::max(largest, std::fabs(v - previous));
        previous = v;
    }
    return largest;
}

// True when every sample is finite and none is subnormal.
inline bool allFiniteAndNormal(const std::vector<float>& signal)
{
    return std::all_of(signal.begin(), signal.end(), [](float v) {
        return std::isfinite(v) && (v == 0.0f || std::fpclassify(v) == FP_NORMAL);
    });
}

} // namespace Felu::Test
