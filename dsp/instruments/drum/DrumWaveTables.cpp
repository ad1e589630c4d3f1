/*
 * Turns thirteen points of a half-cycle into two full 10000-entry waves and reads them at phases
 * the header's quick path does not take. The builder converts the points to angles, interpolates
 * those, takes the sine, mirrors the result and cubes it, in that order, since each step reads the
 * one before. Both accessors share one static builder, so the first call pays for the whole build.
 */
#include "dsp/instruments/drum/DrumWaveTables.h"

#include "dsp/base/math/DspMath.h"

#include <cmath>

namespace Ysk::Z5M {

namespace {

// The falling half-cycle's shape, as (index, value) rows; the rest of the table mirrors it.
struct DrumTableRow {
    int index;
    double value;
};
constexpr DrumTableRow kDrumSineRows[] = {
    { 0, 0.0 },        { 500, -0.3101 },  { 1000, -0.5968 }, { 1250, -0.7188 }, { 1500, -0.8214 },
    { 2000, -0.9596 }, { 2500, -1.0 },    { 3000, -0.9421 }, { 3500, -0.7946 }, { 3750, -0.692 },
    { 4000, -0.5734 }, { 4500, -0.3002 }, { 5000, 0.0 },
};
constexpr int kDrumSineRowCount = static_cast<int>(sizeof(kDrumSineRows) / sizeof(kDrumSineRows[0]));

// Each row's value as −sin(θ) with θ rising from 0 to π over the half-cycle.
double drumRowAngle(int row)
{
    const double s = std::asin(std::fmin(1.0, std::fabs(kDrumSineRows[row].value)));
    // asin only covers 0 to π/2, so rows past the quarter are unfolded: index 3000 with value
    // -0.9421 gives about 1.229 and becomes 1.913.
    return kDrumSineRows[row].index <= DrumWaveTables::kSize / 4 ? s : DspMath::kPiDouble - s;
}

// θ between the rows by a monotone cubic (Fritsch–Carlson), so the half-cycle is smooth and
// reaches its peak only at the quarter.
struct DrumWaveBuilder {
    float sine[DrumWaveTables::kSize];
    float peaked[DrumWaveTables::kSize];

    DrumWaveBuilder()
    {
        double angle[kDrumSineRowCount];
        double slope[kDrumSineRowCount];
        double secant[kDrumSineRowCount - 1];
        for (int r = 0; r < kDrumSineRowCount; ++r)
            angle[r] = drumRowAngle(r);
        for (int r = 0; r + 1 < kDrumSineRowCount; ++r)
            secant[r] = (angle[r + 1] - angle[r]) / (kDrumSineRows[r + 1].index - kDrumSineRows[r].index);
        slope[0] = secant[0];
        slope[kDrumSineRowCount - 1] = secant[kDrumSineRowCount - 2];
        // The harmonic mean leans toward the flatter neighbour, so the cubic cannot overshoot a
        // row. A flat or reversing pair gets slope zero, which also avoids a division by zero.
        for (int r = 1; r + 1 < kDrumSineRowCount; ++r)
            slope[r] = secant[r - 1] * secant[r] <= 0.0 ? 0.0 : 2.0 / (1.0 / secant[r - 1] + 1.0 / secant[r]);

        const int half = DrumWaveTables::kSize / 2;
        int segment = 0;
        for (int i = 0; i <= half; ++i) {
            while (segment + 2 < kDrumSineRowCount && i > kDrumSineRows[segment + 1].index)
                ++segment;
            const double x0 = kDrumSineRows[segment].index;
            const double h = kDrumSineRows[segment + 1].index - x0;
            const double t = (i - x0) / h;
            const double t2 = t * t;
            const double t3 = t2 * t;
            const double theta = (2 * t3 - 3 * t2 + 1) * angle[segment] + (t3 - 2 * t2 + t) * h * slope[segment]
                                 + (-2 * t3 + 3 * t2) * angle[segment + 1] + (t3 - t2) * h * slope[segment + 1];
            sine[i] = static_cast<float>(-std::sin(theta));
        }
        // The sine of a rounded π leaves a tiny residue, so the zero crossings and the trough are
        // pinned; the mirror then carries the exact trough to index 7500.
        sine[0] = 0.0f;
        sine[DrumWaveTables::kSize / 4] = -1.0f;
        sine[half] = 0.0f;
        for (int i = half + 1; i < DrumWaveTables::kSize; ++i)
            sine[i] = -sine[DrumWaveTables::kSize - i];
        for (int i = 0; i < DrumWaveTables::kSize; ++i)
            peaked[i] = sine[i] * sine[i] * sine[i];
    }
};

const DrumWaveBuilder& drumWaves()
{
    static const DrumWaveBuilder waves;
    return waves;
}

} // namespace

const float* DrumWaveTables::sine() { return drumWaves().sine; }

const float* DrumWaveTables::peaked() { return drumWaves().peaked; }

float DrumWaveTables::lookupWrapped(const float* table, float phase)
{
    // NaN and infinities fail the range test in lookup and land here. Casting them to int would be
    // undefined, so they read entry 0.
    if (!std::isfinite(phase))
        return table[0];
    const double x = static_cast<double>(phase) * kSize;
    const double whole = std::floor(x);
    const double frac = x - whole;
    // Reduced in double before the int cast, since whole can exceed the int range. Phase -10.25
    // gives -102500, remainder -2500, then index 7500.
    double cycle = std::fmod(whole, static_cast<double>(kSize));
    if (cycle < 0.0)
        cycle += kSize;
    int i = static_cast<int>(cycle);
    i = i < 0 ? 0 : (i >= kSize ? kSize - 1 : i);
    const int next = i + 1 == kSize ? 0 : i + 1;
    return static_cast<float>((1.0 - frac) * table[i] + frac * table[next]);
}

} // namespace Ysk::Z5M
