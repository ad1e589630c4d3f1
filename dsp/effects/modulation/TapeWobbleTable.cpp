#include "dsp/effects/modulation/TapeWobbleTable.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/math/RandomGenerators.h"

#include <array>
#include <cmath>

namespace Ysk::Z5M::TapeWobbleTable {

namespace {

// The wave's shape is fixed by its values an eighth, a quarter and three eighths into the cycle
// (the rest follow from the odd symmetry) and by its fourth harmonic; the first three
// harmonics are solved from those values, so that the points land on them exactly.
constexpr double kEighth = -0.71875;
constexpr double kQuarter = -1.0;
constexpr double kThreeEighths = -0.6919640;
constexpr double kFourthHarmonic = 0.0019;

std::array<float, kSize> build()
{
    const double sum13 = (kEighth + kThreeEighths) / std::sqrt(2.0); // b1 + b3
    const double first = 0.5 * (sum13 + kQuarter);
    const double second = 0.5 * (kEighth - kThreeEighths);
    const double third = 0.5 * (sum13 - kQuarter);
    const double harmonics[4] = { first, second, third, kFourthHarmonic };
    std::array<float, kSize> table {};
    for (int i = 0; i < kSize; ++i) {
        const double x = static_cast<double>(i) / kSize;
        double value = 0.0;
        for (int k = 0; k < 4; ++k)
            value += harmonics[k] * std::sin(DspMath::kTwoPiDouble * (k + 1) * x);
        table[static_cast<std::size_t>(i)] = static_cast<float>(value);
    }
    return table;
}

} // namespace

const float* values()
{
    static const std::array<float, kSize> table = build();
    return table.data();
}

float at(const float* table, float phase)
{
    const float x = phase * static_cast<float>(kSize);
    const int i = static_cast<int>(x);
    const float f = x - static_cast<float>(i);
    return table[i % kSize] * (1.0f - f) + table[(i + 1) % kSize] * f;
}

const vqParameterTypeFloat* slowRateType()
{
    static const vqParameterTypeFloat type("Hz", "%.2f", 0.1f, 4.0f);
    return &type;
}

const vqParameterTypeStyleMix* balanceType()
{
    static const vqParameterTypeStyleMix type("F", "S");
    return &type;
}

void smoothTowards(float& value, float target, float coefficient)
{
    constexpr float kSnapWithin = 1e-6f;
    value += (target - value) * coefficient;
    if (std::fabs(target - value) < kSnapWithin)
        value = target;
}

float driftedRate(float target, float drift)
{
    const float r1 = randomBipolar();
    const float r2 = randomBipolar();
    return target * std::exp2(0.5f * (r1 + r2) * drift);
}

std::int32_t drawCountdown(float sampleRate, float drawsPerSecond)
{
    return drawsPerSecond > 1.0f ? static_cast<std::int32_t>(sampleRate / drawsPerSecond)
                                 : static_cast<std::int32_t>(sampleRate);
}

} // namespace Ysk::Z5M::TapeWobbleTable
