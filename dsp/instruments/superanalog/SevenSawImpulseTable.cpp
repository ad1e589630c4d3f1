#include "dsp/instruments/superanalog/SevenSawImpulseTable.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/blocks/spectral/ComplexFFT.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace Ysk::Z5M::SevenSawImpulseTable {

namespace {

// The linear-phase prototype: a sinc cut at half the sample rate under a Kaiser window 32
// samples wide; its minimum-phase twin keeps its magnitude response.
constexpr double kSevenSawKaiserBeta = 10.5;
constexpr double kSevenSawHalfWidth = 0.5 * kTaps;
// The transform is this many times the table long, so the folded cepstrum hardly aliases.
constexpr unsigned kSevenSawTransform = 16u * kTaps * kPhases;
// Magnitudes below this fraction of the largest count as it in the logarithm.
constexpr double kSevenSawMagnitudeFloor = 1e-7;
std::array<float, kEntries> buildSevenSawImpulses()
{
    const unsigned n = kSevenSawTransform;
    std::vector<float> data(2 * static_cast<std::size_t>(n), 0.0f);
    const double window = DspMath::besselI0(kSevenSawKaiserBeta);
    for (int i = 0; i < kEntries; ++i) {
        const double x = static_cast<double>(i) / kPhases - kSevenSawHalfWidth;
        const double sinc = x == 0.0 ? 1.0 : std::sin(DspMath::kPiDouble * x) / (DspMath::kPiDouble * x);
        const double r = x / kSevenSawHalfWidth;
        const double w = DspMath::besselI0(kSevenSawKaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / window;
        data[2 * static_cast<std::size_t>(i)] = static_cast<float>(sinc * w);
    }
    // Log magnitude, its real cepstrum, folded onto the positive times, and back: the
    // minimum-phase impulse with the prototype's magnitude.
    complexFFTInPlace(data.data(), n, false);
    double largest = 0.0;
    for (unsigned k = 0; k < n; ++k)
        largest = std::max(largest, std::hypot(static_cast<double>(data[2 * k]), static_cast<double>(data[2 * k + 1])));
    for (unsigned k = 0; k < n; ++k) {
        const double m = std::hypot(static_cast<double>(data[2 * k]), static_cast<double>(data[2 * k + 1]));
        data[2 * k] = static_cast<float>(std::log(std::max(m, largest * kSevenSawMagnitudeFloor)));
        data[2 * k + 1] = 0.0f;
    }
    complexFFTInPlace(data.data(), n, true);
    for (unsigned k = 0; k < n; ++k) {
        const float scale = k == 0 || k == n / 2 ? 1.0f : k < n / 2 ? 2.0f : 0.0f;
        data[2 * k] *= scale / static_cast<float>(n);
        data[2 * k + 1] = 0.0f;
    }
    complexFFTInPlace(data.data(), n, false);
    for (unsigned k = 0; k < n; ++k) {
        const std::complex<double> z = std::exp(std::complex<double>(data[2 * k], data[2 * k + 1]));
        data[2 * k] = static_cast<float>(z.real());
        data[2 * k + 1] = static_cast<float>(z.imag());
    }
    complexFFTInPlace(data.data(), n, true);
    std::array<double, kEntries> shape{};
    for (int i = 0; i + 1 < kEntries; ++i)
        shape[static_cast<std::size_t>(i)] = static_cast<double>(data[2 * static_cast<std::size_t>(i)]);
    // Every offset's taps sum to 1: the steps the oscillator builds from them are exact.
    std::array<float, kEntries> table{};
    for (int p = 0; p < kPhases; ++p) {
        double sum = 0.0;
        for (int t = 0; t < kTaps; ++t)
            sum += shape[static_cast<std::size_t>(kPhases * t + p)];
        for (int t = 0; t < kTaps; ++t) {
            const std::size_t at = static_cast<std::size_t>(kPhases * t + p);
            table[at] = static_cast<float>(shape[at] / sum);
        }
    }
    table[kEntries - 1] = 0.0f;
    return table;
}

} // namespace

const float* entries()
{
    static const std::array<float, kEntries> table = buildSevenSawImpulses();
    return table.data();
}

} // namespace Ysk::Z5M::SevenSawImpulseTable
