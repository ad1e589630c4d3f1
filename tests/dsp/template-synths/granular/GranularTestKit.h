#pragma once
// Shared pieces of the granular instrument's tests: a unit with a sample installed directly
// (sines and noise of known level), the voice of a key, and row values by step.

#include "dsp/template-synths/granular/GranularSynth.h"

#include "tests/support/SynthPartRig.h"

#include <cmath>
#include <memory>

namespace GranularTest {

using namespace Ysk::Z5M;
using namespace Ysk::Z5M::Granular;

constexpr double kTwoPi = 6.283185307179586;

// The normalised value of step s of a stepped row.
inline float stepValue(vqDSP& m, int row, int step) { return m.getParameterInfo(row)->type->fromStep(step); }

inline std::unique_ptr<GranularSampleBuffer> sineBuffer(int frames, int channels, float hz, float rate, float peak,
                                                        int rootKey = 69)
{
    auto b = std::make_unique<GranularSampleBuffer>();
    b->channels = channels;
    b->frames = frames;
    b->sampleRate = rate;
    b->rootKey = rootKey;
    b->data.reset(new float[static_cast<std::size_t>(frames + 1) * channels]());
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            b->data[static_cast<std::size_t>(i * channels + c)] =
                peak * static_cast<float>(std::sin(kTwoPi * hz * i / rate));
    b->peak = peak;
    return b;
}

inline GranularSynth& granularOf(Felu::Test::SynthUnit& unit) { return static_cast<GranularSynth&>(unit.module()); }

// A unit at rate and block with the window built and, unless frames is 0, a sine installed.
inline std::unique_ptr<Felu::Test::SynthUnit> granularUnit(float rate = 48000.0f, int block = 512, int frames = 0,
                                                           int channels = 1)
{
    auto unit = std::make_unique<Felu::Test::SynthUnit>(new GranularSynth(nullptr, nullptr),
                                                        Felu::Test::SynthStream::Settings{rate, block});
    GranularSynth& s = granularOf(*unit);
    s.rebuildWindow();
    if (frames > 0)
        s.replaceSample(sineBuffer(frames, channels, 440.0f, rate, 0.5f));
    return unit;
}

// The active voice playing key, or null.
inline GranularVoice* voiceOf(GranularSynth& s, int key)
{
    for (std::size_t i = 0; i < s.getVoicePool().getActiveCount(); ++i) {
        auto* v = static_cast<GranularVoice*>(s.getVoicePool().getVoice(i));
        if (v->note.data1 == key && !v->finished)
            return v;
    }
    return nullptr;
}

} // namespace GranularTest
