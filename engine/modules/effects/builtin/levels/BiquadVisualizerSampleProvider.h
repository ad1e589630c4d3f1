#pragma once
// The magnitude response in dB of one second-order section F (coefficients b0..a2, its biquad
// rate and design, and its own rate `rate`) at display frequencies from 25 Hz towards 20 kHz,
// one value per point. Built, refreshed and read on the UI thread.

#include "dsp/base/math/DspMath.h"
#include "dsp/filters/BiquadFilter.h"
#include "framework/ui/SampleProvider.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vor {

template <typename F, typename T>
class BiquadVisualizerSampleProvider : public Vudarar::SampleProvider {
public:
    // Point i of N lies at kLowestFrequency × kFrequencySpan^(i / N) Hz.
    static constexpr float kLowestFrequency = 25.0f;
    static constexpr float kFrequencySpan = 800.0f;
    // Responses below this magnitude read kFloorDb.
    static constexpr float kFloorMagnitude = 3.1622776e-8f;
    static constexpr float kFloorDb = -150.0f;
    static constexpr double kDbPerNeper = Ysk::Z5M::DspMath::kDecibelsPerNeperDouble;
    // Halvings of the peak search between two neighbouring points.
    static constexpr int kPeakSearchSteps = 16;

    // What one refresh evaluates: the rate the response is drawn at and the frequencies.
    struct Request {
        float rate = 0.0f;
        std::uint32_t count = 0;
        const float* frequencies = nullptr;
    };

    BiquadVisualizerSampleProvider(F* shown, std::size_t numPoints, std::int32_t fastAccuracy)
        : filter(shown), values(numPoints, 0.0f), frequencies(numPoints, 0.0f), accuracy(fastAccuracy)
    {
        const double n = static_cast<double>(numPoints);
        for (std::size_t i = 0; i < numPoints; ++i)
            frequencies[i] = static_cast<float>(kLowestFrequency * std::pow(static_cast<double>(kFrequencySpan),
                                                                            static_cast<double>(i) / n));
    }

    std::size_t getNumSamples() const override { return values.size(); }
    // Throws std::out_of_range past the last point (and for a provider of no points).
    float getSample(std::size_t index) const override { return values.at(index); }

    // Recomputes every value; a provider of no points has nothing to do.
    void refresh() override
    {
        if (values.empty())
            return;
        request = Request { static_cast<float>(filter->rate), static_cast<std::uint32_t>(values.size()),
                            frequencies.data() };
        std::fill(values.begin(), values.end(), 0.0f);
        Coefficients c = coefficientsAt(request.rate);
        const std::size_t last = values.size() - 1;
        for (std::size_t i = 0; i < last; ++i)
            values[i] += peakResponse(c, angleOf(i), angleOf(i + 1));
        values[last] += response(c, angleOf(last));
    }

    const std::vector<float>& getFrequencies() const { return frequencies; }
    const Request& getRequest() const { return request; }
    std::int32_t getAccuracy() const { return accuracy; }

    struct Coefficients {
        T b0, b1, b2, a1, a2;
    };

    // The response in dB at angle w (radians per sample), evaluated in double precision: the
    // sums cancel heavily at low frequencies.
    static T response(const Coefficients& c, T w)
    {
        const double b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
        const double cw = std::cos(static_cast<double>(w));
        double numerator = b0 * b0 + b1 * b1 + b2 * b2 + 2.0 * (b0 + b2) * b1 * cw;
        double denominator = 1.0 + a1 * a1 + a2 * a2 + 2.0 * (a1 + a1 * a2) * cw;
        if (b2 != 0.0 || a2 != 0.0) {
            const double c2w = std::cos(2.0 * static_cast<double>(w));
            numerator += 2.0 * b0 * b2 * c2w;
            denominator += 2.0 * a2 * c2w;
        }
        const double m = std::sqrt(std::fabs(numerator / denominator));
        return m < static_cast<double>(kFloorMagnitude) ? T(kFloorDb) : static_cast<T>(std::log(m) * kDbPerNeper);
    }

    // The response in [lo, hi] that deviates most from 0 dB, followed by halving.
    static T peakResponse(const Coefficients& c, T lo, T hi)
    {
        T dLo = response(c, lo);
        T dHi = response(c, hi);
        for (int step = 0; step < kPeakSearchSteps; ++step) {
            const T mid = (lo + hi) / T(2);
            const T dMid = response(c, mid);
            if (std::fabs(dLo) > std::fabs(dHi)) {
                hi = mid;
                dHi = dMid;
            } else {
                lo = mid;
                dLo = dMid;
            }
        }
        return std::fabs(dHi) < std::fabs(dLo) ? dLo : dHi;
    }

protected:
    F* filter;

private:
    T angleOf(std::size_t i) const { return T(Ysk::Z5M::DspMath::kTwoPi) * T(frequencies[i]) / T(request.rate); }

    // The filter's own coefficients at its biquad rate; at another rate, those of a
    // temporary section of the same design.
    Coefficients coefficientsAt(float rate) const
    {
        if (rate == static_cast<float>(filter->sampleRate))
            return { T(filter->b0), T(filter->b1), T(filter->b2), T(filter->a1), T(filter->a2) };
        Vudarar::Dsp::BiquadFilter<float, float> temporary(rate);
        temporary.b0 = static_cast<float>(filter->b0);
        temporary.b1 = static_cast<float>(filter->b1);
        temporary.b2 = static_cast<float>(filter->b2);
        temporary.a1 = static_cast<float>(filter->a1);
        temporary.a2 = static_cast<float>(filter->a2);
        temporary.type = filter->type;
        const float highest = Vudarar::Dsp::BiquadFilter<float, float>::kMaxFrequencyRatio * rate;
        const float f = static_cast<float>(filter->frequency);
        temporary.frequency = f < 0.0f ? 0.0f : (f > highest ? highest : f);
        temporary.q = static_cast<float>(filter->q);
        temporary.gainDb = static_cast<float>(filter->gainDb);
        if (accuracy != 0)
            temporary.computeCoefficientsFast();
        else
            temporary.computeCoefficients();
        return { T(temporary.b0), T(temporary.b1), T(temporary.b2), T(temporary.a1), T(temporary.a2) };
    }

    Request request;
    std::vector<float> values;
    std::vector<float> frequencies;
    std::int32_t accuracy;
};

} // namespace Vor
