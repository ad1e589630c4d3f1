// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content whose initial preset plays the wavetable oscillator over the factory wavetable.

#include "tests/support/FactoryContentCopy.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <cmath>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {
namespace {

constexpr const char* kWavetablePreset = "Wavetable.mvcp";
constexpr double kWavetableFundamentalHz = 220.0;
// "Index" is the first parameter after the oscillator's common ones.
constexpr std::size_t kIndexParameter = 11;

class WavetableEndToEnd : public FactoryContentCopy {
protected:
    // A3 held for 1 s in a 2 s render; the envelope's release has ended 0.5 s after the note-off.
    static HeldNote a3()
    {
        HeldNote held;
        held.note = 57;
        return held;
    }

    // Level of harmonic `k` of the note against its fundamental, in dB.
    static double harmonicDb(const std::vector<float>& steady, int k)
    {
        const double fundamental = windowedMagnitudeAt(steady, kNoteRate, kWavetableFundamentalHz);
        const double harmonic = windowedMagnitudeAt(steady, kNoteRate, kWavetableFundamentalHz * k);
        return 20.0 * std::log10((harmonic + 1e-300) / (fundamental + 1e-300));
    }

    // A copy of the factory preset whose oscillator plays table `index` (0 .. 1) of the wavetable.
    std::string presetAtIndex(double index)
    {
        picojson::value preset = readPreset(kWavetablePreset);
        auto& osc = layerOf(preset)["oscs"].get<picojson::array>()[0].get<picojson::object>();
        osc["parameters"].get<picojson::array>()[kIndexParameter] = picojson::value(index);
        const std::string name = "Wavetable Moved.mvcp";
        writePreset(name, preset);
        return name;
    }
};

} // namespace

TEST_F(WavetableEndToEnd, TheFactoryPresetPlaysTheSineTableAtTheNotesPitch)
{
    const WavAudio audio = renderHeldNote(kWavetablePreset, a3());
    expectHeldNote(audio, a3(), kWavetableFundamentalHz);
    if (HasFatalFailure())
        return;
    for (std::size_t c = 0; c < 2; ++c) {
        const std::vector<float> steady = steadyPartOf(audio.channels[c], a3());
        // Table 0 is a sine: no harmonic worth hearing.
        for (int k = 2; k <= 4; ++k)
            EXPECT_LT(harmonicDb(steady, k), -40.0) << "channel " << c << " harmonic " << k;
    }
}

TEST_F(WavetableEndToEnd, TheLastTableOfTheFactoryWavetablePlaysASaw)
{
    const WavAudio audio = renderHeldNote(presetAtIndex(1.0), a3());
    ASSERT_FALSE(audio.channels.empty());
    const std::vector<float> steady = steadyPartOf(audio.channels[0], a3());
    EXPECT_NEAR(peakFrequency(steady, kNoteRate, kSteadySize), kWavetableFundamentalHz, kWavetableFundamentalHz * kNotePitchTolerance);
    // A saw's harmonic k lies 20 log10(k) below its fundamental.
    for (int k = 2; k <= 4; ++k)
        EXPECT_NEAR(harmonicDb(steady, k), -20.0 * std::log10(static_cast<double>(k)), 1.0) << "harmonic " << k;
}

} // namespace Felu::Test

#endif
