#pragma once
// One second-order section in transposed direct form II that remembers its design (type,
// frequency, Q, gain) and its rate, with state for two channels. Allocation-free; owned
// and run by one thread (voices on the audio thread, response views on the UI thread).

#include "dsp/base/math/Denormals.h"
#include "dsp/base/math/DspMath.h"
#include "dsp/base/math/FastMath.h"
#include "dsp/filters/sections/BiquadDesign.h"

#include <cmath>
#include <cstdint>

namespace Vudarar::Dsp {

template <typename T, typename C>
class BiquadFilter {
public:
    enum Type : std::uint32_t {
        LowShelf = 0,
        LowPass = 1,
        HighPass = 2,
        BandPass = 3,
        Notch = 4,
        Peak = 5,
        HighShelf = 6,
        // The coefficients belong to the owner and are never recomputed here.
        None = 7,
    };

    // exp(|g| × this) is 10^(|g| / 20).
    static constexpr C kDecibelsToExponent = static_cast<C>(0.115129255f);
    // Designed frequencies are held below this fraction of the rate at a rate change.
    static constexpr C kMaxFrequencyRatio = static_cast<C>(0.499f);
    static constexpr T kDenormalOffset = static_cast<T>(Ysk::Z5M::Denormals::kAntiDenormalBias);
    static constexpr int kNumChannels = 2;

    explicit BiquadFilter(C rate = static_cast<C>(44100.0f)) : sampleRate(rate), samplePeriod(C(1) / rate) {}
    virtual ~BiquadFilter() = default;
    BiquadFilter(const BiquadFilter&) = default;
    BiquadFilter& operator=(const BiquadFilter&) = default;

    // Stores the rate, clears the state; a designed section then holds its frequency
    // below 0.499 × rate and recomputes its coefficients.
    virtual void setSampleRate(C rate)
    {
        sampleRate = rate;
        samplePeriod = C(1) / rate;
        clear();
        if (type == None)
            return;
        const C highest = kMaxFrequencyRatio * rate;
        frequency = frequency < C(0) ? C(0) : (frequency > highest ? highest : frequency);
        computeCoefficients();
    }

    // The coefficients of the stored design; `None` and unknown types keep them.
    void computeCoefficients()
    {
        if (type >= None)
            return;
        design(std::tan(static_cast<C>(Ysk::Z5M::DspMath::kPi) * frequency * samplePeriod));
    }

    // The same design with fastTanPi in place of tan for the prewarp.
    void computeCoefficientsFast()
    {
        if (type >= None)
            return;
        design(Ysk::Z5M::FastMath::fastTanPi(frequency * samplePeriod));
    }

    // One sample of channel `c` (0 or 1).
    T step(int c, T x)
    {
        T* s = state + 2 * c;
        const T y = b0 * x + s[0];
        s[0] = b1 * x - a1 * y + s[1];
        s[1] = b2 * x - a2 * y;
        return y;
    }

    void clear()
    {
        for (T& s : state)
            s = T(0);
    }

    C sampleRate;
    C samplePeriod;
    C b0 = C(1);
    C b1 = C(1);
    C b2 = C(1);
    C a1 = C(1);
    C a2 = C(1);
    // s1 and s2 of channel 0, then of channel 1.
    T state[2 * kNumChannels] = {};
    C frequency = C(1000);
    C q = C(0.70710677f);
    C gainDb = C(0);
    T denormalOffset = kDenormalOffset;
    std::uint32_t type = None;

private:
    // The stored design with k the prewarped frequency (tan(π f / rate) or its approximation).
    void design(C k)
    {
        namespace Prewarped = Ysk::Z5M::BiquadDesign::Prewarped;
        const C v = std::exp(std::fabs(gainDb) * kDecibelsToExponent);
        const C rootV = std::sqrt(v);
        const C w = k / q;
        const bool boost = gainDb >= C(0);
        Ysk::Z5M::BiquadCoefficients<C> c{};
        switch (type) {
        case LowShelf:
            c = Prewarped::lowShelfBoost(k, w, v, rootV);
            break;
        case LowPass:
            c = Prewarped::lowpass(k, w);
            break;
        case HighPass:
            c = Prewarped::highpass(k, w);
            break;
        case BandPass:
            c = Prewarped::bandpass(k, w);
            break;
        case Notch:
            c = Prewarped::notch(k, w);
            break;
        case Peak:
            c = Prewarped::peakBoost(k, w, v);
            break;
        case HighShelf:
            c = Prewarped::highShelfBoost(k, w, v, rootV);
            break;
        default:
            return;
        }
        const bool hasGain = type == LowShelf || type == Peak || type == HighShelf;
        if (hasGain && !boost)
            c = Prewarped::inverted(c);
        c = c.scaledByInverseA0();
        b0 = c.b0;
        b1 = c.b1;
        b2 = c.b2;
        a1 = c.a1;
        a2 = c.a2;
    }
};

} // namespace Vudarar::Dsp
