/*
 * Estimates reflection coefficients from a signal or its autocorrelation, and runs lattice filters
 * on such coefficients. Both estimators feed one double-precision recursion and return the square
 * root of the remaining prediction error. The filter works through pointers set by configure, and
 * its all-pole and all-zero forms share the same delay storage.
 */
#include "dsp/filters/sections/LatticeFilter.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

// Levinson-Durbin over r[0..p]; p is within kMaxPredictionOrder.
float levinsonDurbin(float* reflectionOut, std::int64_t p, const double* r)
{
    double a[kMaxPredictionOrder + 1] = {};
    double previous[kMaxPredictionOrder + 1] = {};
    double error = r[0] * LatticeFilter::kNoiseCorrection;
    for (std::int64_t i = 1; i <= p; ++i) {
        double acc = r[i];
        for (std::int64_t j = 1; j < i; ++j)
            acc += a[j] * r[i - j];
        acc = -acc;
        // Gives up when too little error is left to divide by. Coefficients already written stay,
        // later ones are untouched, and the result is 0.
        if (std::fabs(error) < LatticeFilter::kErrorFloor)
            return 0.0f;
        const double k = acc / error;
        reflectionOut[i - 1] = static_cast<float>(k);
        // The update pairs a[j] with a[i - j], so it needs the old values of both. Leaving the
        // noise correction aside, r = {1, 0.5} gives k = -0.5, error 0.75 and a result of about
        // 0.866.
        std::copy(a, a + i, previous);
        a[i] = k;
        for (std::int64_t j = 1; j < i; ++j)
            a[j] = previous[j] + k * previous[i - j];
        error *= 1.0 - k * k;
    }
    return error < LatticeFilter::kErrorFloor ? 0.0f : static_cast<float>(std::sqrt(error));
}

} // namespace

float lpcFromSignal(float* reflectionOut, std::int64_t p, const float* x, std::int64_t n)
{
    if (p > kMaxPredictionOrder || p < 0 || reflectionOut == nullptr || x == nullptr)
        return 0.0f;
    double r[kMaxPredictionOrder + 1] = {};
    for (std::int64_t lag = 0; lag <= p; ++lag) {
        double sum = 0.0;
        // Lags of n or more have no overlapping samples and give 0.
        for (std::int64_t i = 0; i + lag < n; ++i)
            sum += static_cast<double>(x[i]) * x[i + lag];
        r[lag] = sum;
    }
    return levinsonDurbin(reflectionOut, p, r);
}

float lpcFromAutocorrelation(float* reflectionOut, std::int64_t p, const float* r)
{
    if (p > kMaxPredictionOrder || p < 0 || reflectionOut == nullptr || r == nullptr)
        return 0.0f;
    double values[kMaxPredictionOrder + 1] = {};
    std::copy(r, r + p + 1, values);
    return levinsonDurbin(reflectionOut, p, values);
}

void LatticeFilter::configure(const float* newReflection, std::int64_t p, const float* newGain, std::int64_t newRows)
{
    // Only the pointers are kept, so both arrays must outlive their use, and edits to them act on
    // the next process call.
    reflection = newReflection;
    gain = newGain;
    p = std::max<std::int64_t>(p, 0);
    newRows = std::max<std::int64_t>(newRows, 1);
    // The history is kept while the dimensions stay the same, so coefficients can be swapped in
    // mid-signal.
    if (p != order || newRows != rows || storage.empty()) {
        order = p;
        rows = newRows;
        cursor = 0;
        storage.assign(static_cast<std::size_t>((rows + 2) * (order + 1)), 0.0f);
    }
}

void LatticeFilter::clear()
{
    std::fill(storage.begin(), storage.begin() + std::min<std::int64_t>(rows * (order + 1),
        static_cast<std::int64_t>(storage.size())), 0.0f);
}

// Successive samples take turns through the rows, giving each interleaved channel its own history.
// The position carries over between calls and clear leaves it alone, so counts should be multiples
// of rows.
float* LatticeFilter::nextRow()
{
    if (rows > 1 && ++cursor >= rows)
        cursor = 0;
    return storage.data() + cursor * (order + 1);
}

void LatticeFilter::processAllPole(float* x, std::int64_t count, std::int64_t stride)
{
    if (x == nullptr || storage.empty() || (order > 0 && reflection == nullptr))
        return;
    const float g = gain != nullptr ? *gain : 1.0f;
    const float* k = reflection;
    for (std::int64_t i = 0; i < count; ++i) {
        float* s = nextRow();
        float& sample = x[i * stride];
        float f = sample * g;
        // Runs downwards because s[m] needs the previous sample's s[m - 1]. With order 1, k = 0.5
        // and gain 1, the input 1, 0 gives 1, -0.5.
        for (std::int64_t m = order; m >= 1; --m) {
            f -= k[m - 1] * s[m - 1];
            s[m] = k[m - 1] * f + s[m - 1];
        }
        s[0] = f;
        sample = f;
    }
}

void LatticeFilter::processAllZero(float* x, std::int64_t count, std::int64_t stride)
{
    if (x == nullptr || storage.empty() || (order > 0 && reflection == nullptr))
        return;
    const float g = gain != nullptr ? *gain : 1.0f;
    const float* k = reflection;
    for (std::int64_t i = 0; i < count; ++i) {
        float* d = nextRow();
        float& sample = x[i * stride];
        float f = sample;
        float b = sample;
        for (std::int64_t m = 0; m < order; ++m) {
            // Computes both outputs before d[m] is overwritten. With the same k and gain 1 it
            // undoes the all-pole form: 1, -0.5 gives back 1, 0. The gain acts on the output here,
            // on the input there.
            const float forward = f + k[m] * d[m];
            const float backward = k[m] * f + d[m];
            d[m] = b;
            f = forward;
            b = backward;
        }
        sample = g * f;
    }
}

} // namespace Ysk::Z5M
