// End-to-end renders of the MIDI players through the product plug-in "FELU Viruz.vst3" in the
// test host, with the factory content copied to a temporary data folder whose initial preset
// holds the players.

#include "tests/support/FactoryContentCopy.h"
#include "tests/support/SignalLevels.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {
namespace {

constexpr double kMidiPlayersRate = 48000.0;
constexpr std::size_t kPitchWindow = 32768;
// Pitch is measured from this far into the render (the played note sounds from 0.2 s on).
constexpr std::size_t kPitchFrom = static_cast<std::size_t>(0.4 * kMidiPlayersRate);
// Every render ends with this much time after the last note-off, which must be silent.
constexpr std::size_t kTail = static_cast<std::size_t>(0.4 * kMidiPlayersRate);
constexpr float kSilence = 1e-4f;
constexpr float kAudible = 1e-2f;
constexpr double kPitchTolerance = 0.01;
constexpr const char* kKeySwitchPreset = "data.mvcz/presets/Key Switch Layers.mvcp";
constexpr const char* kStringsPreset = "data.mvcz/presets/Bass Strings.mvcp";
constexpr const char* kPadPreset = "data.mvcz/presets/Pad Remap.mvcp";
constexpr const char* kInitialPreset = "data.mvcz/presets/Init.mvcp";

double noteFrequency(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A layer with one Ombra-K and, when `player` is given, that MIDI player at instrument level.
std::string singleLayerPreset(const std::string& player)
{
    return R"({"path": "@VorInstrument", "uid": "instrument", "programName": "Players",)"
           R"("midiPlayers": [)" + player + R"(],)"
           R"("layers": [{"path": "@VorLayer", "uid": "layer1", "instanceName": "Layer 1",)"
           R"("oscs": [{"path": "@OmbraKOsc", "uid": "osc1", "instanceName": "Ombra-K 1"}]}]})";
}

class MidiPlayersEndToEnd : public FactoryContentCopy {
protected:
    void useInitialPreset(const std::string& text) { data.write(kInitialPreset, text); }

    // The left channel of `phrase` rendered for `seconds` at 48 kHz.
    std::vector<float> render(const std::string& phrase, double seconds)
    {
        return leftOf(
            FactoryContentCopy::render({ "--phrase", phrase, "--rate", "48000", "--length", std::to_string(seconds) },
                                       "render.wav"));
    }

    static double pitchOf(const std::vector<float>& left)
    {
        if (left.size() < kPitchFrom + kPitchWindow)
            return 0.0;
        return peakFrequency(std::vector<float>(left.begin() + kPitchFrom, left.begin() + kPitchFrom + kPitchWindow),
                             kMidiPlayersRate, kPitchWindow);
    }
    static void expectSilentTail(const std::vector<float>& left, const std::string& label)
    {
        ASSERT_GT(left.size(), kTail) << label;
        EXPECT_LT(peakAbs(left, left.size() - kTail), kSilence) << label << ": a note hangs";
    }
};

TEST_F(MidiPlayersEndToEnd, KeySwitchesPickTheLayerThatSoundsTheNextNote)
{
    useInitialPreset(data.read(kKeySwitchPreset));
    struct Case {
        int keySwitch;
        int soundingNote; // the note the chosen layer's transpose plays for key 60
        int silentNote;
    };
    for (const Case& c : { Case { 24, 60, 72 }, Case { 25, 72, 60 } }) {
        const std::string label = "key switch " + std::to_string(c.keySwitch);
        const auto left = render(std::to_string(c.keySwitch) + ":0:0.1,60:0.2:1.3", 2.0);
        ASSERT_GT(peakAbs(left, kPitchFrom, kPitchFrom + kPitchWindow), kAudible) << label;
        EXPECT_NEAR(pitchOf(left), noteFrequency(c.soundingNote), noteFrequency(c.soundingNote) * kPitchTolerance) << label;
        const std::vector<double> spectrum = powerSpectrum(left, kPitchFrom, kPitchWindow);
        const double heard = noteFrequency(c.soundingNote);
        const double other = noteFrequency(c.silentNote);
        if (c.silentNote < c.soundingNote) { // no energy below the chosen layer's fundamental
            EXPECT_LT(bandLevelDb(spectrum, kMidiPlayersRate, other * 0.97, other * 1.03),
                      bandLevelDb(spectrum, kMidiPlayersRate, heard * 0.97, heard * 1.03) - 40.0) << label;
        }
        expectSilentTail(left, label);
    }
}

TEST_F(MidiPlayersEndToEnd, AnIncludeRangeWithABaseNoteMovesNotesAndSilencesTheRest)
{
    useInitialPreset(singleLayerPreset(
        R"({"path": "@MidiNoteFilter", "uid": "range",)"
        R"("pluginSettings": {"excludeRange": false, "hasAutoNoteBase": true, "autoNoteBase": 36},)"
        R"("parameters": [1, 0, 0, 0, 0, 0.37795276, 0.46456693, 1, 1, 1, 0, 0]})"));
    const auto moved = render("52:0.2:1.3", 2.0);
    ASSERT_GT(peakAbs(moved, kPitchFrom, kPitchFrom + kPitchWindow), kAudible);
    EXPECT_NEAR(pitchOf(moved), noteFrequency(40), noteFrequency(40) * kPitchTolerance);
    expectSilentTail(moved, "note 52");

    const auto outside = render("60:0.2:1.3", 2.0);
    EXPECT_LT(peakAbs(outside), kSilence) << "note 60 lies outside 48..59";
}

TEST_F(MidiPlayersEndToEnd, APadRemapsItsNoteAndStopsAtItsNoteOff)
{
    useInitialPreset(data.read(kPadPreset));
    const auto left = render("64:0.2:1.3", 2.0);
    ASSERT_GT(peakAbs(left, kPitchFrom, kPitchFrom + kPitchWindow), kAudible);
    EXPECT_NEAR(pitchOf(left), noteFrequency(48), noteFrequency(48) * kPitchTolerance);
    expectSilentTail(left, "pad note 64");
}

TEST_F(MidiPlayersEndToEnd, EachNoteSoundsOnlyOnTheStringTheHandReachesBest)
{
    useInitialPreset(data.read(kStringsPreset));
    struct Case {
        int played;
        int sounding; // the E layer plays as is, the A layer an octave up
    };
    // Fresh hand at fret 12: 40 lies at fret 12 on E; 45 at fret 12 on A.
    for (const Case& c : { Case { 40, 40 }, Case { 45, 57 } }) {
        const std::string label = "note " + std::to_string(c.played);
        const auto left = render(std::to_string(c.played) + ":0.2:1.3", 2.0);
        ASSERT_GT(peakAbs(left, kPitchFrom, kPitchFrom + kPitchWindow), kAudible) << label;
        EXPECT_NEAR(pitchOf(left), noteFrequency(c.sounding), noteFrequency(c.sounding) * kPitchTolerance) << label;
        expectSilentTail(left, label);
    }
    const auto unplayable = render("20:0.2:1.3", 2.0);
    EXPECT_LT(peakAbs(unplayable), kSilence) << "note 20 lies below both strings";
}

} // namespace
} // namespace Felu::Test

#endif
