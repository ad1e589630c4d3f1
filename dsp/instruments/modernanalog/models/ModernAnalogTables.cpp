#include "dsp/instruments/modernanalog/models/ModernAnalogTables.h"

#include "dsp/base/math/DspMath.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace ModernAnalogTablesHelpers {

// The impulse is a Kaiser-windowed sinc with its cutoff at 0.44 of the sample rate: steep
// enough that a 5 kHz saw at 48 kHz keeps its aliases 35 dB below the naive saw's.
constexpr double kTablesImpulseCutoff = 0.44;
constexpr double kTablesImpulseBeta = 5.0;
constexpr double kTablesImpulseCentre = 511.5;
constexpr double kTablesShaperScale = 1.0 / 32768.0;
// The curves: a soft clip tanh(kClipDrive × x) / tanh(kClipDrive) and a fold sin(kFoldTurns × x).
constexpr double kTablesClipDrive = 4.0;
constexpr double kTablesFoldTurns = 2.5 * DspMath::kPiDouble;

// Skewed sine half-wave: (32u + 8u² − 28u³ + 10u⁴ − u⁵) / 21 for u in 0..2.
double tablesSkewHalf(double u)
{
    return (32.0 * u + 8.0 * u * u - 28.0 * u * u * u + 10.0 * u * u * u * u - u * u * u * u * u) / 21.0;
}

// Knots of the waveshaper's odd tables at entries 0, 32, 64, 96 and 128 (the rest by symmetry).
constexpr int kTablesKnotCount = 5;
constexpr double kTablesStairA[kTablesKnotCount] = { -32767, -17537, -16384, -15230, 0 };
constexpr double kTablesStairB[kTablesKnotCount] = { -32767, -21845, -16384, -10922, 0 };
constexpr double kTablesFold[kTablesKnotCount] = { 0, -28018, -24861, -8990, 0 };

// A smooth odd table through the knots: monotone cubic segments (tangent 0 at an extremum).
void tablesOddThroughKnots(const double (&knots)[kTablesKnotCount], float* out)
{
    constexpr int spacing = 32;
    constexpr int count = 2 * kTablesKnotCount - 1;
    double y[count];
    for (int i = 0; i < kTablesKnotCount; ++i) {
        y[i] = knots[i];
        y[count - 1 - i] = -knots[i];
    }
    double slope[count - 1];
    for (int i = 0; i + 1 < count; ++i)
        slope[i] = (y[i + 1] - y[i]) / spacing;
    double tangent[count];
    tangent[0] = slope[0];
    tangent[count - 1] = slope[count - 2];
    for (int i = 1; i + 1 < count; ++i)
        tangent[i] = slope[i - 1] * slope[i] <= 0.0 ? 0.0 : 2.0 / (1.0 / slope[i - 1] + 1.0 / slope[i]);
    for (int n = 0; n < ModernAnalogTables::kShaperTableSize; ++n) {
        const int segment = std::min(n / spacing, count - 2);
        const double t = static_cast<double>(n - segment * spacing) / spacing;
        const double h00 = (1 + 2 * t) * (1 - t) * (1 - t);
        const double h10 = t * (1 - t) * (1 - t);
        const double h01 = t * t * (3 - 2 * t);
        const double h11 = t * t * (t - 1);
        const double v = h00 * y[segment] + h10 * spacing * tangent[segment] + h01 * y[segment + 1]
                         + h11 * spacing * tangent[segment + 1];
        out[n] = static_cast<float>(std::round(v) * kTablesShaperScale);
    }
}

// The tables exist before main, so no owner builds them on the audio thread.
[[maybe_unused]] const ModernAnalogTables& kBuilt = ModernAnalogTables::get();

} // namespace ModernAnalogTablesHelpers

const ModernAnalogTables& ModernAnalogTables::get()
{
    static const ModernAnalogTables tables;
    return tables;
}

ModernAnalogTables::ModernAnalogTables()
{
    using namespace ModernAnalogTablesHelpers;
    const double halfWidth = kTablesImpulseCentre / kImpulseOffsets;
    for (int n = 0; n < kImpulseSize - 1; ++n) {
        const double t = (n - kTablesImpulseCentre) / kImpulseOffsets;
        const double x = 2.0 * kTablesImpulseCutoff * t;
        const double sinc = std::sin(DspMath::kPiDouble * x) / (DspMath::kPiDouble * x);
        const double r = t / halfWidth;
        const double w = DspMath::besselI0(kTablesImpulseBeta * std::sqrt(std::max(0.0, 1.0 - r * r)))
                         / DspMath::besselI0(kTablesImpulseBeta);
        impulse[n] = static_cast<float>(2.0 * kTablesImpulseCutoff * sinc * w);
    }
    impulse[0] = 0.0f;
    impulse[kImpulseSize - 2] = 0.0f;
    impulse[kImpulseSize - 1] = 0.0f;

    const double quarter = kSineSize / 4.0;
    for (int i = 0; i < kSineSize; ++i)
        sine[i] = static_cast<float>(i <= kSineSize / 2 ? -tablesSkewHalf(i / quarter) : tablesSkewHalf(4.0 - i / quarter));

    for (int n = 0; n < kExpSize; ++n)
        exponential[n] = static_cast<float>(std::exp2(20.0 * n / kExpSteps - 10.0));

    for (int n = 0; n < kWindowSize; ++n)
        window[n] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * DspMath::kPiDouble * n / kWindowSize));

    for (int n = 0; n <= kShaperSineSize; ++n)
        shaperSine[n] = static_cast<float>(std::sin(2.0 * DspMath::kPiDouble * n / kShaperSineSize));

    tablesOddThroughKnots(kTablesStairA, shaperTable[0]);
    tablesOddThroughKnots(kTablesStairB, shaperTable[1]);
    for (int n = 0; n < kShaperTableSize; ++n)
        shaperTable[2][n] = static_cast<float>((-32767.0 + 256.0 * n) * kTablesShaperScale);
    tablesOddThroughKnots(kTablesFold, shaperTable[3]);
    for (int n = 0; n < kShaperTableSize; ++n)
        shaperTable[4][n] = static_cast<float>(std::round(32767.0 * std::cos(3.0 * DspMath::kPiDouble * n / 256.0)) * kTablesShaperScale);

    const double clipNorm = std::tanh(kTablesClipDrive);
    for (int n = 0; n < kCurveValues; ++n) {
        const double x = 2.0 * n / (kCurveValues - 1) - 1.0;
        curve1[n + 1] = static_cast<float>(std::tanh(kTablesClipDrive * x) / clipNorm);
        curve2[n + 1] = static_cast<float>(std::sin(kTablesFoldTurns * x));
    }
    curve1[0] = curve1[1];
    curve1[kCurveSize - 1] = curve1[kCurveSize - 2];
    curve2[0] = curve2[1];
    curve2[kCurveSize - 1] = curve2[kCurveSize - 2];
}

} // namespace Ysk::Z5M
