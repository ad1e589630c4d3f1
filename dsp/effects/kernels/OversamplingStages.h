#pragma once
// Runs a per-sample nonlinearity (the shaper, any callable from T to T) at 1, 2, 4 or 8
// times the rate: linear midpoints up, half-band decimators down. The shaper is called
// once per high-rate sample, in time order. State lives in the owning effect voice and is
// cleared only by reset(). Audio thread; never allocates.

#include "dsp/effects/kernels/Decimator5.h"

namespace Vudarar {

// Factor 1: the shaper on the sample itself.
template <typename T>
class OversampleNone {
public:
    static constexpr int kFactor = 1;

    template <typename Shaper>
    T process(T x, Shaper&& shaper)
    {
        return shaper(x);
    }

    void reset() {}
};

// Factor 2: the shaper on the midpoint from the previous input, then on the input.
template <typename T, typename D = Dsp::Decimator5<T>>
class Oversample2X {
public:
    static constexpr int kFactor = 2;

    template <typename Shaper>
    T process(T x, Shaper&& shaper)
    {
        const T half = x - (x - previous) * kHalf;
        previous = x;
        const T first = shaper(half);
        const T second = shaper(x);
        return decimator.process(first, second);
    }

    void reset()
    {
        previous = T {};
        decimator.reset();
    }

private:
    static constexpr float kHalf = 0.5f;

    T previous {};
    D decimator;
};

// Twice the inner stage's factor: the inner stage runs on the midpoint, then on the input,
// and its two outputs are decimated once more.
template <typename Inner, typename T, typename D = Dsp::Decimator5<T>>
class OversampleCombiner {
public:
    static constexpr int kFactor = 2 * Inner::kFactor;

    template <typename Shaper>
    T process(T x, Shaper&& shaper)
    {
        const T half = x - (x - previous) * kHalf;
        previous = x;
        const T first = inner.process(half, shaper);
        const T second = inner.process(x, shaper);
        return decimator.process(first, second);
    }

    void reset()
    {
        previous = T {};
        inner.reset();
        decimator.reset();
    }

private:
    static constexpr float kHalf = 0.5f;

    T previous {};
    Inner inner;
    D decimator;
};

// The factor-4 and factor-8 cascades over one sample type.
template <typename T>
using Oversample4X = OversampleCombiner<Oversample2X<T>, T>;
template <typename T>
using Oversample8X = OversampleCombiner<Oversample4X<T>, T>;

} // namespace Vudarar
