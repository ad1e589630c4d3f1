/*
 * Samples one windowed sinc at program start, then adds scaled copies of it, shifted by fractions
 * of a sample, into a ring of sixteen slots. insert() writes from the read position forward and
 * take() consumes one slot, so a caller takes once per output sample to keep the edges in time.
 * The table is shared and constant, while the ring belongs to its accumulator.
 */
#include "dsp/instruments/bassline/BasslineImpulseTable.h"

#include "dsp/base/math/DspMath.h"

#include <array>
#include <cmath>

namespace Ysk::Z5M {

namespace {

constexpr double kBasslineImpulseCutoff = 0.91; // of the Nyquist frequency
constexpr double kBasslineImpulseRowSum = 0.9751;
constexpr double kBasslineImpulseCentre = 8.0;
constexpr double kBasslineImpulseHalfWidth = 8.0;

std::array<float, BasslineImpulseTable::kEntries> buildBasslineImpulses()
{
    // One windowed sinc sampled every 1/64 of a sample from 8 samples before its centre to 8 after:
    // entry n is its value at n/64 − 8, so row m (entries 64j + m) is the impulse m/64 earlier.
    std::array<double, BasslineImpulseTable::kEntries> shape{};
    for (int n = 0; n < BasslineImpulseTable::kEntries; ++n) {
        const double t = static_cast<double>(n) / BasslineImpulseTable::kPhases - kBasslineImpulseCentre;
        const double x = kBasslineImpulseCutoff * t;
        const double sinc = x == 0.0 ? 1.0 : std::sin(DspMath::kPiDouble * x) / (DspMath::kPiDouble * x);
        const double w = t / kBasslineImpulseHalfWidth; // −1..1
        const double blackman = 0.42 + 0.5 * std::cos(DspMath::kPiDouble * w) + 0.08 * std::cos(2.0 * DspMath::kPiDouble * w);
        shape[static_cast<std::size_t>(n)] = kBasslineImpulseCutoff * sinc * blackman;
    }
    double rowSum = 0.0;
    // The scale comes from row 0 alone, whose taps then add up to kBasslineImpulseRowSum. The
    // other rows share that factor, so interpolating between rows meets no jump.
    for (int j = 0; j < BasslineImpulseTable::kTaps; ++j)
        rowSum += shape[static_cast<std::size_t>(j * BasslineImpulseTable::kPhases)];
    std::array<float, BasslineImpulseTable::kEntries> table{};
    for (int n = 0; n < BasslineImpulseTable::kEntries; ++n)
        table[static_cast<std::size_t>(n)] = static_cast<float>(shape[static_cast<std::size_t>(n)] * kBasslineImpulseRowSum / rowSum);
    return table;
}

const std::array<float, BasslineImpulseTable::kEntries> kBasslineImpulses = buildBasslineImpulses();

} // namespace

const float* BasslineImpulseTable::entries()
{
    return kBasslineImpulses.data();
}

void BasslineImpulseAccumulator::insert(float h, float q)
{
    // The negated comparison also turns NaN into 0, before the cast to int below.
    if (!(q >= 0.0f))
        q = 0.0f;
    // Holds i at 63 or less, so the highest index read is 63 + 1 + 64 * 15 = 1024, the last entry.
    if (q > static_cast<float>(BasslineImpulseTable::kPhases) - 1e-3f)
        q = static_cast<float>(BasslineImpulseTable::kPhases) - 1e-3f;
    const int i = static_cast<int>(q);
    const float r = q - static_cast<float>(i);
    const float* table = kBasslineImpulses.data();
    for (int j = 0; j < BasslineImpulseTable::kTaps; ++j) {
        const float a = table[i + BasslineImpulseTable::kPhases * j];
        const float b = table[i + 1 + BasslineImpulseTable::kPhases * j];
        slots[(read + j) % BasslineImpulseTable::kTaps] += h * (a + r * (b - a));
    }
}

float BasslineImpulseAccumulator::take()
{
    const float v = slots[read];
    // Emptied before the position moves on, because this slot is the farthest one for the next
    // insert().
    slots[read] = 0.0f;
    read = (read + 1) % BasslineImpulseTable::kTaps;
    return v;
}

void BasslineImpulseAccumulator::clear()
{
    read = 0;
    for (float& s : slots)
        s = 0.0f;
}

} // namespace Ysk::Z5M
