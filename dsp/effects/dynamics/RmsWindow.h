#pragma once
// The mean square of a signal over a sliding window and the highest one since the last read,
// behind the dynamics modules' RMS meters. Sized in prepare; pushed on the audio thread, read
// (and cleared) from any thread through the held maximum.

#include "dsp/base/math/FastMath.h"
#include "dsp/blocks/delay/DelayBuffer.h"
#include "dsp/effects/dynamics/DynamicsMeters.h"

#include <algorithm>
#include <cstdint>

namespace Ysk::Z5M {

struct RmsWindow {
    DelayBuffer history; // the ring only, no guard
    double sumOfSquares = 0.0;
    MeanSquareHold maximum;
    float answer = 0.0f;

    // Sized to length samples (reallocated only when that changes) and cleared.
    void reset(std::int32_t length)
    {
        history.resize(length, 0);
        sumOfSquares = 0.0;
        maximum.reset();
    }
    // Takes x at position, drops the sample it replaces and offers the mean square.
    void push(float x, std::int64_t position, double inverseLength)
    {
        const float old = history.data[position];
        sumOfSquares = std::max(sumOfSquares + x * x - old * old, 0.0);
        history.data[position] = x;
        maximum.offer(static_cast<float>(sumOfSquares * inverseLength));
    }
    // Takes x[0..n) from position on (a run that stays inside the ring) and offers the mean
    // square once, at its end: for a meter that reads the highest mean square every run.
    void pushRun(const float* x, std::int64_t n, std::int64_t position, double inverseLength)
    {
        float* h = history.data.get() + position;
        // Two partial sums a side (named, so that they stay in registers) whose additions overlap.
        double added0 = 0.0, added1 = 0.0, dropped0 = 0.0, dropped1 = 0.0;
        std::int64_t i = 0;
        for (; i + 1 < n; i += 2) {
            added0 += x[i] * x[i];
            added1 += x[i + 1] * x[i + 1];
            dropped0 += h[i] * h[i];
            dropped1 += h[i + 1] * h[i + 1];
            h[i] = x[i];
            h[i + 1] = x[i + 1];
        }
        if (i < n) {
            added0 += x[i] * x[i];
            dropped0 += h[i] * h[i];
            h[i] = x[i];
        }
        sumOfSquares = std::max(sumOfSquares + (added0 + added1) - (dropped0 + dropped1), 0.0);
        maximum.offer(static_cast<float>(sumOfSquares * inverseLength));
    }
    // The level meter value of the held maximum's root, which the read clears.
    float* read()
    {
        const float y = FastMath::inverseSqrt(maximum.takeAndClear());
        answer = MeterScale::levelValue(y > 0.0f ? 1.0f / y : 0.0f);
        return &answer;
    }
};

} // namespace Ysk::Z5M
