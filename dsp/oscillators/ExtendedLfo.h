#pragma once
// A control-rate LFO with seven shapes (two random), a phase warp and a rate capped at
// half a cycle per tick. Allocation-free; the owning voice or preview ticks it on its own thread.

#include "dsp/oscillators/NaiveSawOscillator.h"
#include "framework/voices/SharedRandom.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Vudarar::Dsp {

template <typename T>
struct ExtendedLfo : NaiveSawOscillator<T> {
    enum Shape : std::uint32_t {
        kRampDown = 0,
        kRampUp = 1,
        kTriangle = 2,
        kSine = 3,
        kSquare = 4,
        kRandomHold = 5,
        kRandomGlide = 6,
    };
    static constexpr std::uint32_t kNumShapes = 7;

    // The largest phase advance per tick: half a cycle of the length-2 phase range.
    static constexpr T kMaxCyclesPerTick = T(0.5);
    // "RND1" runs at half speed and draws twice per phase cycle.
    static constexpr T kRandomHoldSpeed = T(0.5);
    // The warp exponent at a full control value, and the smallest squared t that turns it on.
    static constexpr double kMaxWarpExponent = 30.0;
    static constexpr float kWarpOffThreshold = 0.0001f;
    // A unipolar draw is bits 16 … 31 of the generator state over 2^16.
    static constexpr int kDrawShift = 16;
    static constexpr T kDrawScale = T(1) / T(65536);

    T speedFactor = T(1);
    std::uint32_t shape = kRampUp;
    T randomCurrent = T(0.123);
    T randomPrevious = T(0.234);
    double warpExponent = 0.0;
    double warpScale = 1.0;

    static const char* shapeName(std::uint32_t id)
    {
        static constexpr const char* kNames[kNumShapes] = { "Ramp Down", "Ramp Up", "Triangle", "Sine",
                                                           "Square", "RND1", "RND2" };
        return id < kNumShapes ? kNames[id] : "";
    }

    // The unipolar draw a new generator state gives, in [0, 1).
    static T unipolarOf(std::uint64_t state)
    {
        return T(static_cast<std::uint32_t>(static_cast<std::uint32_t>(state) >> kDrawShift)) * kDrawScale;
    }
    // Advances `state` as the shared generator does and answers its unipolar draw.
    static T nextUnipolar(std::uint64_t& state)
    {
        state = SharedRandom::advance(state);
        return unipolarOf(state);
    }
    static T nextSharedUnipolar() { return unipolarOf(sharedRandomState.nextState()); }

    // The free rate in Hz for a speed value in 0 … 1.
    static T freeRate(T minFreq, T maxFreq, T speed)
    {
        const T squared = speed * speed;
        return minFreq + (maxFreq - minFreq) * squared * squared;
    }

    void setShape(std::uint32_t id)
    {
        shape = id;
        speedFactor = id == kRandomHold ? kRandomHoldSpeed : T(1);
    }

    // `cycles` is the rate in cycles per tick.
    void setCyclesPerTick(T cycles) { this->increment = NaiveSawOscillator<T>::kPhaseSpan * std::min(cycles, kMaxCyclesPerTick); }

    // `control` in 0 … 1; the centre leaves the phase unwarped.
    void setWarp(T control)
    {
        const double c = 2.0 * double(control) - 1.0;
        const double e = kMaxWarpExponent * c * c * c;
        const float t = std::exp2(static_cast<float>(e)) - 1.0f;
        if (t * t < kWarpOffThreshold) {
            warpExponent = 0.0;
            warpScale = 1.0;
        } else {
            warpExponent = e;
            warpScale = 1.0 / double(t);
        }
    }

    T warp(T p) const
    {
        if (warpExponent == 0.0)
            return p;
        const double u = (double(p) + 1.0) * 0.5;
        return T(2.0 * (std::exp2(warpExponent * u) - 1.0) * warpScale - 1.0);
    }

    // The shape value in 0 … 1 at phase p, warped; unknown shapes give 0.
    T valueAt(T p) const
    {
        const T w = warp(p);
        switch (shape) {
        case kRampDown:
            return T(1) - (w + T(1)) * T(0.5);
        case kRampUp:
            return (w + T(1)) * T(0.5);
        case kTriangle:
            return std::abs(w);
        case kSine:
            return T(0.5) + T(2) * w * (T(1) - std::abs(w));
        case kSquare:
            return w < T(0) ? T(0) : T(1);
        case kRandomHold:
            return w < T(0) ? randomPrevious : randomCurrent;
        case kRandomGlide:
            return randomCurrent + (randomPrevious - randomCurrent) * (T(1) - w) * T(0.5);
        default:
            return T(0);
        }
    }

    // One tick: the value at the phase before the advance; a wrap draws the next random
    // values from `draw` (a callable answering a unipolar draw) after the value is taken.
    template <typename Draw>
    T tick(Draw&& draw)
    {
        const T old = this->phase;
        const bool wrapped = this->advance(speedFactor);
        const T result = valueAt(old);
        if (wrapped) {
            randomPrevious = shape == kRandomHold ? draw() : randomCurrent;
            randomCurrent = draw();
        }
        return result;
    }
    T tick() { return tick(nextSharedUnipolar); }
};

} // namespace Vudarar::Dsp
