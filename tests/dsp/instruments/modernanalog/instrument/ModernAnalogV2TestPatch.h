#pragma once
// The ModernAnalogV2 instrument tests' patch: a real patch whose pool blocks hold the
// instrument's voice record, with one ModernAnalogV2 inserted and the patch prepared; the
// parameter numbers the tests set that the index table does not name; and the checks that a
// render is finite and that a note sounds at its pitch.

#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2.h"

#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Felu::Test {

constexpr int kMa2TestPolyMode = 520;
constexpr int kMa2TestPolyphony = 526;
constexpr int kMa2TestUnison = 531;
constexpr int kMa2TestUnisonVoices = 532;

struct Ma2TestPatch {
    explicit Ma2TestPatch(float rate = 48000.0f, int block = 512,
                          std::uint64_t blockBytes = Ysk::Z5M::ModernAnalogV2::VoiceState::kBlockBytes)
        : driver(settings(rate, block), {}, blockBytes)
    {
        synth = dynamic_cast<Ysk::Z5M::ModernAnalogV2*>(driver.insert("ModernAnalogV2"));
        driver.prepare();
    }
    // Oscillator 1 plays `shape` at the shape's own control defaults, the Poly models (shapes 12
    // and 13) without their drift, so that every pitched shape holds its note.
    void chooseShape(int shape)
    {
        namespace P = Ysk::Z5M::ModernAnalogV2Index;
        using Ysk::Z5M::ModernAnalogV2Parameters;
        driver.setParameter(0, P::kShape1, static_cast<float>(shape) / (ModernAnalogV2Parameters::kShapes - 1));
        const float* defaults = ModernAnalogV2Parameters::shapeDefaults(shape);
        for (int c = 0; c < ModernAnalogV2Parameters::kShapeParameters; ++c)
            driver.setParameter(0, P::kO1P1 + c, defaults[c]);
        if (shape == 12 || shape == 13)
            driver.setParameter(0, P::kO1P1 + 4, 0.0f);
    }
    static SynthStream::Settings settings(float rate = 48000.0f, int block = 512)
    {
        SynthStream::Settings s;
        s.rate = rate;
        s.block = block;
        return s;
    }
    SynthPatchDriver driver;
    Ysk::Z5M::ModernAnalogV2* synth = nullptr;
};

inline bool ma2AllFinite(const std::vector<float>& samples)
{
    for (float v : samples)
        if (!std::isfinite(v))
            return false;
    return true;
}

inline bool ma2AllFinite(const SynthRecording& recording)
{
    return ma2AllFinite(recording.left) && ma2AllFinite(recording.right);
}

// Whether the strongest partial of samples[from, from + 16384) is a harmonic of `note`: that
// partial over its harmonic number is `note` within `tolerance` × note.
inline ::testing::AssertionResult ma2SoundsAHarmonicOf(const std::vector<float>& samples, double rate, std::size_t from,
                                                       double note, double tolerance)
{
    const double pitch = synthPitch(samples, rate, from, 16384);
    const double harmonic = std::round(pitch / note);
    if (harmonic >= 1.0 && std::fabs(pitch / harmonic - note) <= tolerance * note)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the strongest partial, " << pitch << " Hz, is no harmonic of " << note << " Hz";
}

} // namespace Felu::Test
