#pragma once
// Rendering helpers for the oscillator model tests: a model run with its left and right, the
// level and the magnitude at a probe frequency.

#include "dsp/instruments/modernanalog/models/OscillatorModelContext.h"
#include "tests/support/SignalLevels.h"
#include "tests/support/SpectrumAnalysis.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Felu::Test {

// A model started at `rate` with controls c (immediate) and the start frequency.
inline void modelStart(Ysk::Z5M::OscillatorModelContext& context, int model, float rate, const float (&c)[6],
                       float startFreq, float startPhase = 0.0f)
{
    context.initModel(model, rate, startPhase);
    context.updateModel(true, c[0], c[1], c[2], c[3], c[4], c[5], startFreq);
}

// `count` samples of the selected model at `frequency`, with left and right.
inline std::vector<float> modelSamples(Ysk::Z5M::OscillatorModelContext& context, float frequency, int count,
                                       std::vector<float>* left = nullptr, std::vector<float>* right = nullptr)
{
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        float l = 0.0f;
        float r = 0.0f;
        out.push_back(context.renderModel(frequency, l, r));
        if (left != nullptr)
            left->push_back(l);
        if (right != nullptr)
            right->push_back(r);
    }
    return out;
}

inline std::vector<float> modelTail(const std::vector<float>& v, std::size_t from)
{
    return std::vector<float>(v.begin() + static_cast<std::ptrdiff_t>(std::min(from, v.size())), v.end());
}

// Windowed magnitude at `frequency` relative to the one at `reference`, in dB.
inline double modelRelativeDb(const std::vector<float>& v, double rate, double frequency, double reference)
{
    return 20.0 * std::log10((windowedMagnitudeAt(v, rate, frequency) + 1e-12)
                             / (windowedMagnitudeAt(v, rate, reference) + 1e-12));
}

} // namespace Felu::Test
