// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content: the wrapped frequency shifter, the tape-wobble pair (pitch and volume) and the
// octave-up pitch shift with the two-mode chorus, the time-domain pitch shifter and the grain
// cloud, heard through their factory presets ("FX - Frequency Shift", "FX - Tape Wobble", "Octave
// Up Lead", "FX - Fifth Above", "FX - Grain Cloud") or variants of them written here.

#include "tests/support/FactoryContentCopy.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {

namespace {

constexpr double kPitchFxRate = 48000.0;
// A wrapped module's own parameters follow the adapter's first five engine parameters.
constexpr std::size_t kPitchFxFirstOwn = 5;
// A3, a saw whose fundamental is its strongest partial, held over the whole 1 s render.
constexpr double kPitchFxFundamental = 220.0;
constexpr std::size_t kPitchFxFftSize = 16384;
constexpr std::size_t kPitchFxSteadyFrom = 12000;

constexpr const char* kShiftPreset = "FX - Frequency Shift.mvcp";
constexpr double kShiftHz = 100.0;
// The shifter's own parameters: mode (a four-entry list), feedback and mix.
constexpr std::size_t kShiftMode = 0;
constexpr std::size_t kShiftFeedback = 2;
constexpr std::size_t kShiftMix = 3;
constexpr double kShiftModeUp = 0.0;
constexpr double kShiftModeDown = 1.0 / 3.0;
constexpr double kShiftModeStereo = 1.0;
constexpr double kShiftToleranceHz = 4.0;

constexpr const char* kWobblePreset = "FX - Tape Wobble.mvcp";
constexpr std::size_t kWobbleVibrato = 0; // its place in the preset's effect list
constexpr std::size_t kWobbleVolume = 1;
// Harmonic power and level swing, measured from 0.5 s (past the envelope's decay) to the end of
// a 1.5 s render.
constexpr double kWobbleSteadyFrom = 0.5;
constexpr const char* kWobbleSeconds = "1.5";
// The volume wobble's own depth and dropouts (full depth, none) in its variant.
constexpr std::size_t kWobbleVolumeDepth = 0;
constexpr std::size_t kWobbleVolumeDropouts = 8;
constexpr std::size_t kWobbleFftSize = 32768;
constexpr double kWobbleHarmonicBandHz = 6.0;
constexpr double kWobbleMinSpreadGainDb = 10.0;
constexpr std::size_t kWobbleLevelWindow = 2400; // 50 ms: eleven periods of A3
constexpr double kWobbleMaxDrySwingDb = 1.0;
constexpr double kWobbleMaxVibratoSwingDb = 1.5;
constexpr double kWobbleMinSwingDb = 3.0;

constexpr const char* kFifthAbovePreset = "FX - Fifth Above.mvcp";
// The time-domain shifter's own Shift (-24..24 semitones) and Mix.
constexpr std::size_t kFifthAboveShift = 0;
constexpr std::size_t kFifthAboveMix = 2;
constexpr double kFifthAboveOctave = 0.75;

constexpr const char* kGrainCloudPreset = "FX - Grain Cloud.mvcp";
// The cloud's own Probability, Pitch (-12..12 semitones), Random Pitch, Pitch Quantize and Mix.
constexpr std::size_t kGrainCloudProbability = 5;
constexpr std::size_t kGrainCloudPitch = 7;
constexpr std::size_t kGrainCloudRandomPitch = 8;
constexpr std::size_t kGrainCloudQuantize = 9;
constexpr std::size_t kGrainCloudMix = 18;
// How far the grain cloud's octave peak may sit from 440 Hz, in analysis bins.
constexpr double kGrainCloudPeakBins = 2.0;
// All wet and an octave up, the note's own 220 Hz lies at least this far below the octave.
constexpr double kGrainCloudOctaveOverNoteDb = 20.0;

constexpr const char* kOctaveUpPreset = "Octave Up Lead.mvcp";
constexpr double kOctaveUpMinLeadDb = 20.0;

class PitchEffectsEndToEnd : public FactoryContentCopy {
protected:
    WavAudio renderPitchFxA3(const std::string& name, const char* seconds = "1")
    {
        return renderFrom(name, noteArgs("57", seconds, "48000", seconds), "a3.wav");
    }

    static picojson::array& pitchFxEffects(picojson::value& preset)
    {
        return layerOf(preset)["fxs"].get<picojson::array>();
    }

    static double shiftedPeakHz(const std::vector<float>& x)
    {
        if (x.size() < kPitchFxSteadyFrom + kPitchFxFftSize) {
            ADD_FAILURE() << "a render of " << x.size() << " samples is too short";
            return 0.0;
        }
        const std::vector<float> steady(x.begin() + static_cast<std::ptrdiff_t>(kPitchFxSteadyFrom), x.end());
        return peakFrequency(steady, kPitchFxRate, kPitchFxFftSize);
    }

    // The strongest power within a bin of `hz` in the steady part of `x`, in dB.
    static double octavePowerDbAt(const std::vector<float>& x, double hz)
    {
        if (x.size() < kPitchFxSteadyFrom + kPitchFxFftSize) {
            ADD_FAILURE() << "a render of " << x.size() << " samples is too short";
            return 0.0;
        }
        const std::vector<double> power = powerSpectrum(x, kPitchFxSteadyFrom, kPitchFxFftSize);
        const auto centre = static_cast<std::size_t>(std::lround(hz * kPitchFxFftSize / kPitchFxRate));
        double strongest = 0.0;
        for (std::size_t k = centre - 1; k <= centre + 1 && k < power.size(); ++k)
            strongest = std::max(strongest, power[k]);
        return 10.0 * std::log10(strongest + 1e-300);
    }

    // The share in dB of the left channel's power that lies away from the harmonics of A3.
    static double wobbleSpreadDb(const std::vector<float>& x)
    {
        const auto from = static_cast<std::size_t>(kWobbleSteadyFrom * kPitchFxRate);
        if (x.size() < from + kWobbleFftSize) {
            ADD_FAILURE() << "a render of " << x.size() << " samples is too short";
            return 0.0;
        }
        const std::vector<double> power = powerSpectrum(x, from, kWobbleFftSize);
        const double binHz = kPitchFxRate / static_cast<double>(kWobbleFftSize);
        double total = 0.0;
        double away = 0.0;
        for (std::size_t k = 1; k < power.size(); ++k) {
            const double hz = static_cast<double>(k) * binHz;
            const double nearest = std::max(1.0, std::round(hz / kPitchFxFundamental)) * kPitchFxFundamental;
            total += power[k];
            if (std::fabs(hz - nearest) > kWobbleHarmonicBandHz)
                away += power[k];
        }
        return 10.0 * std::log10((away + 1e-300) / (total + 1e-300));
    }

    // Highest over lowest RMS of 50 ms windows from kWobbleSteadyFrom on, in dB.
    static double wobbleSwingDb(const std::vector<float>& x)
    {
        double lowest = 1e300;
        double highest = 0.0;
        for (auto from = static_cast<std::size_t>(kWobbleSteadyFrom * kPitchFxRate); from + kWobbleLevelWindow <= x.size();
             from += kWobbleLevelWindow) {
            double sum = 0.0;
            for (std::size_t i = from; i < from + kWobbleLevelWindow; ++i)
                sum += static_cast<double>(x[i]) * x[i];
            const double rms = std::sqrt(sum / kWobbleLevelWindow);
            lowest = std::min(lowest, rms);
            highest = std::max(highest, rms);
        }
        return 20.0 * std::log10(highest / std::max(lowest, 1e-30));
    }
};

} // namespace

TEST_F(PitchEffectsEndToEnd, TheFrequencyShifterMovesEveryPartialByItsShiftPerMode)
{
    // All wet without feedback: the fundamental moves by the shift, up, down, or down on the left
    // and up on the right.
    struct ShiftModeCase {
        const char* name;
        double mode;
        double leftHz;
        double rightHz;
    };
    const ShiftModeCase cases[] = {
        { "Up", kShiftModeUp, kPitchFxFundamental + kShiftHz, kPitchFxFundamental + kShiftHz },
        { "Down", kShiftModeDown, kPitchFxFundamental - kShiftHz, kPitchFxFundamental - kShiftHz },
        { "Stereo", kShiftModeStereo, kPitchFxFundamental - kShiftHz, kPitchFxFundamental + kShiftHz },
    };
    for (const ShiftModeCase& mode : cases) {
        SCOPED_TRACE(mode.name);
        picojson::value preset = readPreset(kShiftPreset);
        picojson::array& fxs = pitchFxEffects(preset);
        ASSERT_EQ(fxs.size(), 1u);
        picojson::object& shifter = fxs[0].get<picojson::object>();
        EXPECT_EQ(shifter["path"].to_str(), "@Z5FrequencyShifter");
        setModuleParameter(shifter, kPitchFxFirstOwn + kShiftMode, mode.mode);
        setModuleParameter(shifter, kPitchFxFirstOwn + kShiftFeedback, 0.0);
        setModuleParameter(shifter, kPitchFxFirstOwn + kShiftMix, 1.0);
        const std::string name = std::string("Shift ") + mode.name + ".mvcp";
        writePreset(name, preset);
        const WavAudio audio = renderPitchFxA3(name);
        ASSERT_EQ(audio.channels.size(), 2u) << lastErr;
        const double left = shiftedPeakHz(audio.channels[0]);
        const double right = shiftedPeakHz(audio.channels[1]);
        std::printf("%s: peaks %.1f Hz / %.1f Hz\n", mode.name, left, right);
        EXPECT_NEAR(left, mode.leftHz, kShiftToleranceHz);
        EXPECT_NEAR(right, mode.rightHz, kShiftToleranceHz);
    }

    // The factory preset as it is sounds, with the dry fundamental beside the shifted one.
    const WavAudio factory = renderPitchFxA3(kShiftPreset);
    ASSERT_EQ(factory.channels.size(), 2u) << lastErr;
    EXPECT_GT(noteLevelDb(factory.channels[0], 0.25, 1.0), kNoteAudibleDb);
}

TEST_F(PitchEffectsEndToEnd, TheTapeWobblePairBendsThePitchAndSwaysTheLevelEachOnItsOwn)
{
    picojson::value preset = readPreset(kWobblePreset);
    ASSERT_EQ(pitchFxEffects(preset).size(), 2u);
    EXPECT_EQ(pitchFxEffects(preset)[kWobbleVibrato].get<picojson::object>()["path"].to_str(), "@Z5DoubleVibrato");
    EXPECT_EQ(pitchFxEffects(preset)[kWobbleVolume].get<picojson::object>()["path"].to_str(), "@Z5VolumeMods");

    // The preset with only one of its two effects, or none.
    const auto writeWith = [&](const std::string& name, bool vibrato, bool volume) {
        picojson::value variant = readPreset(kWobblePreset);
        picojson::array& fxs = pitchFxEffects(variant);
        picojson::array kept;
        if (vibrato)
            kept.push_back(fxs[kWobbleVibrato]);
        if (volume) {
            kept.push_back(fxs[kWobbleVolume]);
            if (!vibrato) {
                picojson::object& wobble = kept.back().get<picojson::object>();
                setModuleParameter(wobble, kPitchFxFirstOwn + kWobbleVolumeDepth, 1.0);
                setModuleParameter(wobble, kPitchFxFirstOwn + kWobbleVolumeDropouts, 0.0);
            }
        }
        fxs = kept;
        writePreset(name, variant);
    };
    writeWith("Wobble dry.mvcp", false, false);
    writeWith("Wobble pitch.mvcp", true, false);
    writeWith("Wobble volume.mvcp", false, true);

    const WavAudio dry = renderPitchFxA3("Wobble dry.mvcp", kWobbleSeconds);
    const WavAudio pitch = renderPitchFxA3("Wobble pitch.mvcp", kWobbleSeconds);
    const WavAudio volume = renderPitchFxA3("Wobble volume.mvcp", kWobbleSeconds);
    const WavAudio both = renderPitchFxA3(kWobblePreset, kWobbleSeconds);
    for (const WavAudio* audio : { &dry, &pitch, &volume, &both })
        ASSERT_EQ(audio->channels.size(), 2u) << lastErr;

    const double drySpread = wobbleSpreadDb(dry.channels[0]);
    const double drySwing = wobbleSwingDb(dry.channels[0]);
    std::printf("dry: off-harmonic share %.1f dB, level swing %.2f dB\n", drySpread, drySwing);
    EXPECT_LT(drySwing, kWobbleMaxDrySwingDb) << "the dry saw's level moves";
    for (std::size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const double pitchSpread = wobbleSpreadDb(pitch.channels[c]);
        const double pitchSwing = wobbleSwingDb(pitch.channels[c]);
        const double volumeSpread = wobbleSpreadDb(volume.channels[c]);
        const double volumeSwing = wobbleSwingDb(volume.channels[c]);
        std::printf("channel %zu: vibrato share %.1f dB swing %.2f dB; volume share %.1f dB swing %.2f dB; both "
                    "share %.1f dB swing %.2f dB\n",
                    c, pitchSpread, pitchSwing, volumeSpread, volumeSwing, wobbleSpreadDb(both.channels[c]),
                    wobbleSwingDb(both.channels[c]));
        // The vibrato bends the pitch and leaves the level alone; the volume wobble the other way round.
        EXPECT_GT(pitchSpread, drySpread + kWobbleMinSpreadGainDb);
        EXPECT_LT(pitchSwing, kWobbleMaxVibratoSwingDb);
        EXPECT_GT(volumeSwing, kWobbleMinSwingDb);
        EXPECT_GT(wobbleSpreadDb(both.channels[c]), drySpread + kWobbleMinSpreadGainDb);
        EXPECT_GT(noteLevelDb(both.channels[c], kWobbleSteadyFrom, 1.5), kNoteAudibleDb);
    }
}

TEST_F(PitchEffectsEndToEnd, TheTimeDomainShifterPlaysAFifthAboveAndAllWetAnOctaveAbove)
{
    picojson::value preset = readPreset(kFifthAbovePreset);
    picojson::array& fxs = pitchFxEffects(preset);
    ASSERT_EQ(fxs.size(), 1u);
    picojson::object& shifter = fxs[0].get<picojson::object>();
    EXPECT_EQ(shifter["path"].to_str(), "@Z5PitchShifter");
    setModuleParameter(shifter, kPitchFxFirstOwn + kFifthAboveShift, kFifthAboveOctave);
    setModuleParameter(shifter, kPitchFxFirstOwn + kFifthAboveMix, 1.0);
    writePreset("Octave shifter.mvcp", preset);

    const double binHz = kPitchFxRate / static_cast<double>(kPitchFxFftSize);
    const WavAudio fifth = renderPitchFxA3(kFifthAbovePreset);
    const WavAudio octave = renderPitchFxA3("Octave shifter.mvcp");
    ASSERT_EQ(fifth.channels.size(), 2u) << lastErr;
    ASSERT_EQ(octave.channels.size(), 2u) << lastErr;
    for (std::size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        // The dry note and its fifth above (330 Hz) side by side; all wet, only the octave.
        const double dryNote = octavePowerDbAt(fifth.channels[c], kPitchFxFundamental);
        const double fifthAbove = octavePowerDbAt(fifth.channels[c], 1.5 * kPitchFxFundamental);
        const double peak = shiftedPeakHz(octave.channels[c]);
        std::printf("channel %zu: fifth %.1f dB against the note; all wet peak %.1f Hz\n", c, fifthAbove - dryNote, peak);
        EXPECT_GT(fifthAbove, dryNote - 12.0);
        EXPECT_NEAR(peak, 2.0 * kPitchFxFundamental, binHz);
    }
}

TEST_F(PitchEffectsEndToEnd, TheGrainCloudPlaysGrainsAnOctaveUpAndNoneWithoutProbability)
{
    // All wet, steady grains an octave up; then the same with no grain ever starting.
    const auto writeCloud = [this](const std::string& name, double probability) {
        picojson::value preset = readPreset(kGrainCloudPreset);
        picojson::array& fxs = pitchFxEffects(preset);
        ASSERT_EQ(fxs.size(), 1u);
        picojson::object& cloud = fxs[0].get<picojson::object>();
        EXPECT_EQ(cloud["path"].to_str(), "@Z5GrainCloud");
        setModuleParameter(cloud, kPitchFxFirstOwn + kGrainCloudPitch, 1.0);
        setModuleParameter(cloud, kPitchFxFirstOwn + kGrainCloudRandomPitch, 0.0);
        setModuleParameter(cloud, kPitchFxFirstOwn + kGrainCloudQuantize, 0.0);
        setModuleParameter(cloud, kPitchFxFirstOwn + kGrainCloudMix, 1.0);
        setModuleParameter(cloud, kPitchFxFirstOwn + kGrainCloudProbability, probability);
        writePreset(name, preset);
    };
    writeCloud("Cloud octave.mvcp", 1.0);
    writeCloud("Cloud silent.mvcp", 0.0);
    const WavAudio factory = renderPitchFxA3(kGrainCloudPreset);
    const WavAudio octave = renderPitchFxA3("Cloud octave.mvcp");
    const WavAudio silent = renderPitchFxA3("Cloud silent.mvcp");
    for (const WavAudio* audio : { &factory, &octave, &silent })
        ASSERT_EQ(audio->channels.size(), 2u) << lastErr;
    const double binHz = kPitchFxRate / static_cast<double>(kPitchFxFftSize);
    for (std::size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const double peak = shiftedPeakHz(octave.channels[c]);
        const double octaveOverNote = octavePowerDbAt(octave.channels[c], 2.0 * kPitchFxFundamental) -
                                      octavePowerDbAt(octave.channels[c], kPitchFxFundamental);
        std::printf("channel %zu: octave grains peak %.1f Hz, the octave %.1f dB over the note\n", c, peak,
                    octaveOverNote);
        // Grains start at random points, each with its own phase: the octave's partial spreads
        // over the bins beside it (peaks 440.5 to 443.1 Hz seen), and in some runs the octave's
        // own second harmonic comes out strongest (881 Hz seen). The strongest peak lies on a
        // harmonic of the octave, and the octave stands well above the note's 220 Hz.
        const double harmonic = std::round(peak / (2.0 * kPitchFxFundamental));
        EXPECT_GE(harmonic, 1.0);
        EXPECT_NEAR(peak, harmonic * 2.0 * kPitchFxFundamental, kGrainCloudPeakBins * binHz * harmonic);
        EXPECT_GT(octaveOverNote, kGrainCloudOctaveOverNoteDb);
        EXPECT_GT(noteLevelDb(factory.channels[c], 0.25, 1.0), kNoteAudibleDb);
        EXPECT_LT(noteLevelDb(silent.channels[c], 0.0, 1.0), kNoteSilentDb);
    }
}

TEST_F(PitchEffectsEndToEnd, TheOctaveUpLeadSoundsAnOctaveAboveTheNotePlayed)
{
    picojson::value preset = readPreset(kOctaveUpPreset);
    picojson::array& fxs = pitchFxEffects(preset);
    ASSERT_EQ(fxs.size(), 2u);
    EXPECT_EQ(fxs[0].get<picojson::object>()["path"].to_str(), "@Z5PitchShift");
    EXPECT_EQ(fxs[1].get<picojson::object>()["path"].to_str(), "@Z5JunoChorus");
    // The same preset without its shifter: the chorus alone keeps the note where it is.
    fxs.erase(fxs.begin());
    writePreset("Unshifted lead.mvcp", preset);

    const double binHz = kPitchFxRate / static_cast<double>(kPitchFxFftSize);
    const WavAudio lead = renderPitchFxA3(kOctaveUpPreset);
    const WavAudio unshifted = renderPitchFxA3("Unshifted lead.mvcp");
    ASSERT_EQ(lead.channels.size(), 2u) << lastErr;
    ASSERT_EQ(unshifted.channels.size(), 2u) << lastErr;
    for (std::size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const double peak = shiftedPeakHz(lead.channels[c]);
        const double octave = octavePowerDbAt(lead.channels[c], 2.0 * kPitchFxFundamental);
        const double note = octavePowerDbAt(lead.channels[c], kPitchFxFundamental);
        std::printf("channel %zu: peak %.1f Hz, 440 Hz %.1f dB over 220 Hz; unshifted peak %.1f Hz\n", c, peak,
                    octave - note, shiftedPeakHz(unshifted.channels[c]));
        // The right tap's comb with the dry share can notch one harmonic for a while: the
        // strongest partial is checked on the left, the missing fundamental on both.
        if (c == 0) {
            EXPECT_NEAR(peak, 2.0 * kPitchFxFundamental, binHz);
        }
        EXPECT_GT(octave - note, kOctaveUpMinLeadDb);
        EXPECT_NEAR(shiftedPeakHz(unshifted.channels[c]), kPitchFxFundamental, binHz);
    }
}

} // namespace Felu::Test

#endif
