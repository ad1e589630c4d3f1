#pragma once
// The held values behind the dynamics modules' meters: processing raises them on the audio
// thread, a meter read answers and relaxes them, possibly on another thread. Both sides use
// relaxed atomics; a read relaxes with a compare-exchange, so a value processing raised in
// between is kept, never lost.

#include "dsp/base/math/DspMath.h"
#include "dsp/base/FourCharCode.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace Ysk::Z5M {

// The getData ids of the dynamics meters.
namespace MeterId {
constexpr std::uint32_t kReduction = fourCharCode("rmet");
constexpr std::uint32_t kInputLeft = fourCharCode("imtl");
constexpr std::uint32_t kInputRight = fourCharCode("imtr");
constexpr std::uint32_t kOutputLeft = fourCharCode("omtl");
constexpr std::uint32_t kOutputRight = fourCharCode("omtr");
constexpr std::uint32_t kInputRms = fourCharCode("iRMt");
constexpr std::uint32_t kOutputRms = fourCharCode("RMmt");
} // namespace MeterId

namespace MeterScale {
constexpr double kFloorDb = -100.0;
constexpr double kDbToValue = 0.01;
constexpr float kGainDbScale = 0.01f;

// 20 log10(gain) / 100, clamped to -1..1: -0.2 is 20 dB of reduction.
inline float gainValue(float gain)
{
    return std::clamp(DspMath::gainToDecibels(gain) * kGainDbScale, -1.0f, 1.0f);
}
// max(20 log10(level), -100) / 100 + 1: 0 at -100 dB or below, 1 at full scale; worked out in
// the precision of the level given.
template <typename Real>
Real levelValue(Real level)
{
    return std::max(Real(20) * std::log10(level), static_cast<Real>(kFloorDb)) * static_cast<Real>(kDbToValue) + Real(1);
}
} // namespace MeterScale

// The gain furthest from 1 since the last read (1 = no reduction).
class GainReductionHold {
public:
    void reset() noexcept { hold.store(1.0f, std::memory_order_relaxed); }
    // Keeps g when it lies further from 1 than the hold.
    void offer(float g) noexcept
    {
        if (std::fabs(1.0f - g) > std::fabs(1.0f - hold.load(std::memory_order_relaxed)))
            hold.store(g, std::memory_order_relaxed);
    }
    // Keeps g when it is lower than the hold.
    void offerLower(float g) noexcept
    {
        if (g < hold.load(std::memory_order_relaxed))
            hold.store(g, std::memory_order_relaxed);
    }
    // The held gain; the hold then moves halfway back towards 1.
    float takeAndRelax() noexcept
    {
        float held = hold.load(std::memory_order_relaxed);
        while (!hold.compare_exchange_weak(held, (held - 1.0f) * 0.5f + 1.0f, std::memory_order_relaxed))
        {
        }
        return held;
    }
    float peek() const noexcept { return hold.load(std::memory_order_relaxed); }

private:
    std::atomic<float> hold{ 1.0f };
};

// The highest magnitude since the last read; a read halves it.
class PeakHold {
public:
    void reset() noexcept { peak.store(0.0f, std::memory_order_relaxed); }
    void offer(float magnitude) noexcept
    {
        if (magnitude > peak.load(std::memory_order_relaxed))
            peak.store(magnitude, std::memory_order_relaxed);
    }
    float takeAndHalve() noexcept
    {
        float held = peak.load(std::memory_order_relaxed);
        while (!peak.compare_exchange_weak(held, held * 0.5f, std::memory_order_relaxed)) {
        }
        return held;
    }
    float peek() const noexcept { return peak.load(std::memory_order_relaxed); }

private:
    std::atomic<float> peak{ 0.0f };
};

// The highest mean square since the last read; a read clears it.
class MeanSquareHold {
public:
    void reset() noexcept { value.store(0.0f, std::memory_order_relaxed); }
    void offer(float meanSquare) noexcept
    {
        if (meanSquare > value.load(std::memory_order_relaxed))
            value.store(meanSquare, std::memory_order_relaxed);
    }
    float takeAndClear() noexcept { return value.exchange(0.0f, std::memory_order_relaxed); }
    float peek() const noexcept { return value.load(std::memory_order_relaxed); }

private:
    std::atomic<float> value{ 0.0f };
};

// The gain-reduction hold and the input and output peaks of a stereo dynamics module, with
// the answers of their meter reads.
class StereoDynamicsMeters {
public:
    // Hold at 1, peaks at 0.
    void reset() noexcept
    {
        reduction.reset();
        resetPeaks();
    }
    void resetPeaks() noexcept
    {
        for (int side = 0; side < 2; ++side) {
            inputPeaks[side].reset();
            outputPeaks[side].reset();
        }
    }
    void offerInput(float left, float right) noexcept
    {
        inputPeaks[0].offer(std::fabs(left));
        inputPeaks[1].offer(std::fabs(right));
    }
    void offerOutput(float left, float right) noexcept
    {
        outputPeaks[0].offer(std::fabs(left));
        outputPeaks[1].offer(std::fabs(right));
    }
    // The meter value of 'rmet', 'imtl', 'imtr', 'omtl' or 'omtr', relaxing what it read;
    // null for any other id. The answer stays valid until the next read of the same id.
    float* read(std::uint32_t id) noexcept
    {
        switch (id) {
        case MeterId::kReduction:
            answers[0] = MeterScale::gainValue(std::min(reduction.takeAndRelax(), 1.0f));
            return &answers[0];
        case MeterId::kInputLeft: return peakAnswer(inputPeaks[0], 1);
        case MeterId::kInputRight: return peakAnswer(inputPeaks[1], 2);
        case MeterId::kOutputLeft: return peakAnswer(outputPeaks[0], 3);
        case MeterId::kOutputRight: return peakAnswer(outputPeaks[1], 4);
        default: return nullptr;
        }
    }

    GainReductionHold reduction;
    PeakHold inputPeaks[2];
    PeakHold outputPeaks[2];

private:
    float* peakAnswer(PeakHold& peak, int slot) noexcept
    {
        answers[slot] = MeterScale::levelValue(peak.takeAndHalve());
        return &answers[slot];
    }

    float answers[5] = {};
};

} // namespace Ysk::Z5M
