#pragma once
// Shared helpers of the OB synth's suites: the stream, normalised steps, quiet calibration.
#include "dsp/instruments/obsynth/OBSynth.h"

#include "tests/support/SynthPartRig.h"

#include <cmath>

namespace ObTest {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;

inline Felu::Test::SynthStream::Settings settings(float rate = kRate, int block = kBlock)
{
    return Felu::Test::SynthStream::Settings{rate, block};
}

inline Ysk::Z5M::OBSynth& synthOf(Felu::Test::SynthUnit& unit) { return static_cast<Ysk::Z5M::OBSynth&>(unit.module()); }

// The normalised value of step s of a list or integer row with `last` as its highest step.
inline float step(int s, int last) { return static_cast<float>(s) / static_cast<float>(last); }

inline double keyHz(double key) { return 440.0 * std::exp2((key - 69.0) / 12.0); }

// Calibration spreads and pitch drift at their smallest.
inline void quiet(Ysk::Z5M::vqDSP& synth)
{
    for (int i = Ysk::Z5M::OBSynth::kPitchCalibration; i <= Ysk::Z5M::OBSynth::kPitchStability; ++i)
        synth.setParameter(i, 1.0f);
}

inline int playing(Ysk::Z5M::OBSynth& synth)
{
    int n = 0;
    Ysk::Z5M::VoicePool* pool = synth.getActiveManager();
    for (std::size_t i = 0; i < pool->getActiveCount(); ++i)
        if (pool->getVoice(i)->isPlaying())
            ++n;
    return n;
}

// Voices whose key still holds them.
inline int held(Ysk::Z5M::OBSynth& synth)
{
    int n = 0;
    Ysk::Z5M::VoicePool* pool = synth.getActiveManager();
    for (std::size_t i = 0; i < pool->getActiveCount(); ++i)
        if (pool->getVoice(i)->held && !pool->getVoice(i)->finished)
            ++n;
    return n;
}

} // namespace ObTest
