#pragma once
// Peak detectors of the Ruvaze limiter: an envelope that rises by a fixed increment while
// the input is above it and falls by a fixed fraction otherwise, steadied by a one-pole
// smoother. Owned by an effect voice; audio thread (reset also on a rate change).

#include <algorithm>
#include <cmath>

namespace Ruvaze {

// y = a·y + (1 − a)·x.
template <typename T>
class SimpleLPF {
public:
    explicit SimpleLPF(T coefficient) : a(coefficient) {}

    bool reset()
    {
        y = T(0);
        return true;
    }

    T process(T x)
    {
        y = a * y + (T(1) - a) * x;
        return y;
    }

    T a;
    T y = T(0);
};

template <typename T>
class LinPeakDetector {
public:
    static constexpr T kSmoothing = T(0.8);
    static constexpr T kSmallestNormal = T(1.17549435e-38);
    static constexpr T kDefaultSampleRate = T(44100);

    bool reset(T sampleRate)
    {
        fs = sampleRate;
        period = T(1) / sampleRate;
        e = T(0);
        smoother.reset();
        return true;
    }

    // One step on an input level m ≥ 0; the smoothed level is level().
    void process(T m)
    {
        T d = e;
        if ((d > T(0) && d < kSmallestNormal) || (d < T(0) && d > -kSmallestNormal))
            d = T(0);
        d = std::max(d, T(0));
        e = e + (m - e > T(0) ? ka : T(0)) - kr * d;
        smoother.process(d);
    }

    T level() const { return smoother.y; }
    T envelope() const { return e; }
    T sampleRate() const { return fs; }
    T samplePeriod() const { return period; }

    // Attack increment and release fraction per sample.
    T ka = T(0);
    T kr = T(0);

protected:
    SimpleLPF<T> smoother { kSmoothing };
    T fs = kDefaultSampleRate;
    T period = T(1) / kDefaultSampleRate;
    T e = T(0);
};

// The same step, answering the smoothed level in dB.
template <typename T>
class LogPeakDetector : public LinPeakDetector<T> {
public:
    static constexpr T kFloorDb = T(-96);

    T process(T m)
    {
        LinPeakDetector<T>::process(m);
        const T y = this->level();
        return y > T(0) ? T(20) * std::log10(y) : kFloorDb;
    }
};

// 1 − e^(−2.2 T / τ) for a sample period T in seconds and a time τ in milliseconds.
template <typename T>
T peakDetectorCoefficient(T samplePeriod, T timeMs)
{
    constexpr T kDecay = T(2.2);
    constexpr T kMsToSeconds = T(0.001);
    return T(1) - std::exp(-kDecay * samplePeriod / (timeMs * kMsToSeconds));
}

} // namespace Ruvaze
