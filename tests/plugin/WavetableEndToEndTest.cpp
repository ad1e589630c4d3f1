// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content whose initial preset plays the wavetable oscillator over the factory wavetable.

#include "tests/support/FactoryContentCopy.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {
namespace {

constexpr double kRate = 48000.0;
constexpr const char* kPreset = "Wavetable.mvcp";
constexpr const char* kNote = "57";
constexpr double kFundamentalHz = 220.0;
constexpr double kPitchTolerance = 0.005;
constexpr double kNoteSeconds = 1.0;
constexpr double kRenderSeconds = 2.0;
// The steady part of the note the spectrum is taken over, after the attack.
constexpr double kSteadyFromSeconds = 0.1;
constexpr std::size_t kSpectrumSize = 32768;
// The envelope's release has ended by this long after the note-off.
constexpr double kReleaseSeconds = 0.5;
// "Index" is the first parameter after the oscillator's common ones.
constexpr std::size_t kIndexParameter = 11;

// Silence, as the level of an empty or silent stretch.
constexpr double kSilentDb = -400.0;

double rmsDb(const std::vector<float>& x, double fromSeconds, double toSeconds)
{
    return levelDbBetween(x, kRate, fromSeconds, toSeconds, kSilentDb);
}

std::vector<float> steadyPart(const std::vector<float>& x)
{
    const auto from = static_cast<std::ptrdiff_t>(kSteadyFromSeconds * kRate);
    return std::vector<float>(x.begin() + from, x.begin() + from + static_cast<std::ptrdiff_t>(kSpectrumSize));
}

// Level of harmonic `k` of the note against its fundamental, in dB.
double harmonicDb(const std::vector<float>& steady, int k)
{
    const double fundamental = windowedMagnitudeAt(steady, kRate, kFundamentalHz);
    const double harmonic = windowedMagnitudeAt(steady, kRate, kFundamentalHz * k);
    return 20.0 * std::log10((harmonic + 1e-300) / (fundamental + 1e-300));
}

class WavetableEndToEnd : public FactoryContentCopy {
protected:
    // A3 held for 1 s in a 2 s render at 48 kHz from the initial preset `name`; both channels.
    WavAudio renderNote(const std::string& name)
    {
        return renderFrom(name, noteArgs(kNote, std::to_string(kNoteSeconds), "48000", std::to_string(kRenderSeconds)),
                          "note.wav");
    }

    // A copy of the factory preset whose oscillator plays table `index` (0 .. 1) of the wavetable.
    std::string presetAtIndex(double index)
    {
        picojson::value preset = readPreset(kPreset);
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
    const WavAudio audio = renderNote(kPreset);
    ASSERT_EQ(audio.channels.size(), 2u);
    for (std::size_t c = 0; c < 2; ++c) {
        const std::vector<float>& x = audio.channels[c];
        ASSERT_GE(x.size(), static_cast<std::size_t>(kRenderSeconds * kRate)) << "channel " << c;
        for (float sample : x)
            ASSERT_TRUE(std::isfinite(sample)) << "channel " << c;
        EXPECT_GT(rmsDb(x, kSteadyFromSeconds, kNoteSeconds), -40.0) << "channel " << c;
        EXPECT_LT(rmsDb(x, kNoteSeconds + kReleaseSeconds, kRenderSeconds), -100.0) << "channel " << c;
        const std::vector<float> steady = steadyPart(x);
        EXPECT_NEAR(peakFrequency(steady, kRate, kSpectrumSize), kFundamentalHz, kFundamentalHz * kPitchTolerance)
            << "channel " << c;
        // Table 0 is a sine: no harmonic worth hearing.
        for (int k = 2; k <= 4; ++k)
            EXPECT_LT(harmonicDb(steady, k), -40.0) << "channel " << c << " harmonic " << k;
    }
}

TEST_F(WavetableEndToEnd, TheLastTableOfTheFactoryWavetablePlaysASaw)
{
    const WavAudio audio = renderNote(presetAtIndex(1.0));
    ASSERT_EQ(audio.channels.size(), 2u);
    const std::vector<float> steady = steadyPart(audio.channels[0]);
    EXPECT_NEAR(peakFrequency(steady, kRate, kSpectrumSize), kFundamentalHz, kFundamentalHz * kPitchTolerance);
    // A saw's harmonic k lies 20 log10(k) below its fundamental.
    for (int k = 2; k <= 4; ++k)
        EXPECT_NEAR(harmonicDb(steady, k), -20.0 * std::log10(static_cast<double>(k)), 1.0) << "harmonic " << k;
}

} // namespace Felu::Test

#endif
