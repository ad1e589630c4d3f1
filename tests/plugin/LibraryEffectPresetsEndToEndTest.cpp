// End-to-end runs of the test host against the product plug-in: each library effect's own
// "FX - ..." factory preset is rendered as it is and without its effects (the same voice dry),
// and what the effect audibly does is measured against the dry render: a drive adds harmonics,
// an equaliser moves the level of a probe band, a gate closes on a release tail, a delay's first
// echo arrives at its time, a pitch processor moves or adds a pitch, a stereo effect moves the
// balance or widens, a stutter chops, a compressor narrows the step from one note to four, the
// limiter holds the peak under full scale, the vinyl effects add noise between the partials.

#include "tests/support/FactoryContentCopy.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {
namespace {

constexpr double kLibraryPresetRate = 48000.0;
constexpr std::size_t kLibraryPresetFftSize = 8192;

enum class LibraryPresetCheck {
    // (band [lo, hi] − the fundamental's band) rises by at least `amount` dB over the dry render.
    HarmonicsRise,
    // The band [lo, hi] moves by at least `amount` dB (up when positive, down when negative).
    BandMoves,
    // A 0.3 s note's release tail (0.42..0.5 s) falls by at least `amount` dB; the held note stays.
    TailCut,
    // After a 0.3 s note the output goes on (0.4..0.7 s) above `amount` dBFS; the dry voice is silent.
    TailAdded,
    // A 20 ms note at 0.1 s: its first echo starts `lo` seconds after it, within kLibraryPresetEchoTolerance.
    EchoAt,
    // The held note's strongest partial moves from its own pitch to `lo` Hz.
    PitchTo,
    // A partial at `lo` Hz, absent from the dry voice, appears at least `amount` dB over it.
    PartialAdded,
    // The left channel stands at least `amount` dB over the right.
    LeansLeft,
    // The side (L − R) rises to at least `amount` dB against the left channel; the dry voice is mono.
    Widens,
    // The held note's 5 ms levels span at least `amount` dB.
    Chops,
    // One note then four: the step between them narrows by at least `amount` dB.
    Squeezes,
    // With the voice `lo` dB hotter the peak stays under full scale (0 dBFS plus `amount` dB).
    HoldsTheCeiling,
};

struct LibraryPresetCase {
    const char* preset;
    const char* kind;
    LibraryPresetCheck check;
    int note;
    double lo;
    double hi;
    double amount;
};

// Notes: 57 is A3 (220 Hz), 45 A2 (110 Hz), 69 A4 (440 Hz), 70 A#4 (466.16 Hz).
const LibraryPresetCase kLibraryPresetCases[] = {
    { "FX - Bit Crusher", "@Z5Decimator", LibraryPresetCheck::HarmonicsRise, 57, 1100.0, 6600.0, 6.0 },
    { "FX - Digital Grit", "@Z5DigitalDistortion", LibraryPresetCheck::HarmonicsRise, 57, 1100.0, 6600.0, 3.0 },
    { "FX - Diode Clip", "@Z5DiodeClip", LibraryPresetCheck::HarmonicsRise, 57, 1100.0, 6600.0, 2.0 },
    { "FX - Soft Drive", "@Z5Distortion", LibraryPresetCheck::HarmonicsRise, 57, 1100.0, 6600.0, 6.0 },
    { "FX - Tube Profile", "@Z5ProfiledDistortion", LibraryPresetCheck::HarmonicsRise, 57, 1100.0, 6600.0, 3.0 },
    // Graphic bands: 1 kHz at −6 dB, 8 and 16 kHz at +6 and +7 dB.
    { "FX - Smile EQ", "@Z5GraphicEQ", LibraryPresetCheck::BandMoves, 57, 6000.0, 12000.0, 4.0 },
    { "FX - Smile EQ", "@Z5GraphicEQ", LibraryPresetCheck::BandMoves, 57, 900.0, 1300.0, -3.0 },
    { "FX - Bright Enhancer", "@Z5Enhancer", LibraryPresetCheck::BandMoves, 57, 6000.0, 12000.0, 3.0 },
    { "FX - Jexo Tilt", "@Z5Jexo", LibraryPresetCheck::BandMoves, 57, 6000.0, 12000.0, -3.0 },
    { "FX - Kill Lows", "@Z5KillEQ", LibraryPresetCheck::BandMoves, 45, 100.0, 120.0, -20.0 },
    { "FX - Three Band", "@Z5ThreeBandEQ", LibraryPresetCheck::BandMoves, 45, 100.0, 120.0, 2.5 },
    { "FX - Timbre Profile", "@Z5ProfiledEQ", LibraryPresetCheck::BandMoves, 57, 1500.0, 2500.0, -5.0 },
    // The spectral band keeps about 400 Hz .. 2.5 kHz.
    { "FX - Spectral Band", "@Z5Spectral", LibraryPresetCheck::BandMoves, 57, 3000.0, 8000.0, -30.0 },
    { "FX - Vintage Lowpass", "@Z5VintageFilter", LibraryPresetCheck::BandMoves, 57, 1000.0, 5000.0, -30.0 },
    // The vocoder's carrier and modulator are the same voice: its bands smooth the upper partials away.
    { "FX - Vocoded", "@Z5Vocoder", LibraryPresetCheck::BandMoves, 57, 1400.0, 5000.0, -8.0 },
    // The ring modulator at 1.5 times the tracked pitch moves the odd partials to odd multiples
    // of half the pitch: an octave under the note.
    { "FX - Harmonic Ring", "@Z5HarmonicEQ", LibraryPresetCheck::PartialAdded, 57, 110.0, 0.0, 40.0 },
    { "FX - Vinyl Crackle", "@Z5VinylNoise", LibraryPresetCheck::PartialAdded, 57, 550.0, 0.0, 30.0 },
    { "FX - Gated Tail", "@Z5Gate", LibraryPresetCheck::TailCut, 57, 0.0, 0.0, 30.0 },
    { "FX - Noise Gate", "@Z5NoiseGate", LibraryPresetCheck::TailCut, 57, 0.0, 0.0, 5.0 },
    { "FX - Expanded Tail", "@Z5Expander", LibraryPresetCheck::TailCut, 57, 0.0, 0.0, 10.0 },
    { "FX - Simple Hall", "@Z5StereoReverbSimplified", LibraryPresetCheck::TailAdded, 57, 0.0, 0.0, -50.0 },
    // The record's noise bed holds for a while after the input stops.
    { "FX - Vinyl Record", "@Z5Vinyl", LibraryPresetCheck::TailAdded, 57, 0.0, 0.0, -70.0 },
    // Unsynced times: the dynamic delay's default 500 ms, the plimsy delay's 1 + 11999 × 0.2039² ms,
    // the multi-tap delay's first tap at a quarter of its 4 × 0.5² s, the filter-tap delay's first
    // tap at an eighth of its 0.05 × 80^0.5 s.
    { "FX - Ducked Echo", "@Z5DynamicDelay", LibraryPresetCheck::EchoAt, 69, 0.5, 0.0, 0.0 },
    { "FX - Ping Pong Plimsy", "@Z5PlimsyDelay", LibraryPresetCheck::EchoAt, 69, 0.5, 0.0, 0.0 },
    { "FX - Multi Taps", "@Z5MultiTapDelay", LibraryPresetCheck::EchoAt, 69, 0.25, 0.0, 0.0 },
    { "FX - Filter Taps", "@Z5FilterTapDelay", LibraryPresetCheck::EchoAt, 69, 0.125 * 0.05 * 8.94427, 0.0, 0.0 },
    // A# is not in A major: the auto-tune takes it to B.
    { "FX - Auto Tune", "@Z5AutoTune", LibraryPresetCheck::PitchTo, 70, 493.88, 0.0, 0.0 },
    // The first harmony voice a fifth over A4.
    { "FX - Harmonized Lead", "@Z5VocalHarmonizer", LibraryPresetCheck::PartialAdded, 69, 659.26, 0.0, 40.0 },
    { "FX - Pan Trim", "@Z5StereoPanTrim", LibraryPresetCheck::LeansLeft, 57, 0.0, 0.0, 10.0 },
    { "FX - Doubled Lead", "@Z5VocalDoubler", LibraryPresetCheck::Widens, 57, 0.0, 0.0, -20.0 },
    { "FX - Stutter Steps", "@Z5Stutter", LibraryPresetCheck::Chops, 57, 0.0, 0.0, 20.0 },
    { "FX - Tight Squeeze", "@Z5Dyn3Compressor", LibraryPresetCheck::Squeezes, 57, 0.0, 0.0, 3.0 },
    { "FX - Safety Limited", "@Z5SafetyLimiter", LibraryPresetCheck::HoldsTheCeiling, 57, 24.0, 0.0, 0.1 },
};

constexpr double kLibraryPresetEchoTolerance = 0.01;
constexpr double kLibraryPresetEchoOnset = 0.1;
constexpr double kLibraryPresetEnvelopeSamples = 48.0;
constexpr double kLibraryPresetSilentDb = -100.0;
constexpr double kLibraryPresetPitchTolerance = 0.005;
// The squeeze phrase: A3 alone for 0.5 s, then with three more notes for 0.5 s.
constexpr const char* kLibraryPresetSqueezePhrase = "57:0:1:0.787402,60:0.5:0.5:0.787402,64:0.5:0.5:0.787402,67:0.5:0.5:0.787402";

double libraryPresetNoteHz(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

std::vector<float> libraryPresetStretch(const std::vector<float>& x, double fromSeconds, double toSeconds)
{
    const auto from = std::min(x.size(), static_cast<std::size_t>(fromSeconds * kLibraryPresetRate));
    const auto to = std::min(x.size(), static_cast<std::size_t>(toSeconds * kLibraryPresetRate));
    return std::vector<float>(x.begin() + static_cast<std::ptrdiff_t>(from), x.begin() + static_cast<std::ptrdiff_t>(to));
}

double libraryPresetBandDb(const std::vector<float>& x, double lo, double hi)
{
    return bandLevelDb(welchSpectrum(libraryPresetStretch(x, 0.1, 0.6), kLibraryPresetFftSize), kLibraryPresetRate, lo, hi);
}

double libraryPresetLevelDb(const std::vector<float>& x, double fromSeconds, double toSeconds)
{
    return levelDbBetween(x, kLibraryPresetRate, fromSeconds, toSeconds, -400.0);
}

double libraryPresetPeakDb(const std::vector<float>& x)
{
    float peak = 0.0f;
    for (float sample : x)
        peak = std::max(peak, std::fabs(sample));
    return peak > 0.0f ? 20.0 * std::log10(peak) : -400.0;
}

// The time of the first sample from `fromSeconds` on where the one-pole envelope of |x| rises
// over `fraction` of its largest value before `fromSeconds`; negative when there is none.
double libraryPresetOnsetAfter(const std::vector<float>& x, double fromSeconds, double fraction)
{
    std::vector<double> envelope(x.size());
    const double coefficient = std::exp(-1.0 / kLibraryPresetEnvelopeSamples);
    double state = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        state = std::fabs(x[i]) + coefficient * (state - std::fabs(x[i]));
        envelope[i] = state;
    }
    const auto from = static_cast<std::size_t>(fromSeconds * kLibraryPresetRate);
    const double note = *std::max_element(envelope.begin(), envelope.begin() + static_cast<std::ptrdiff_t>(from));
    for (std::size_t i = from; i < envelope.size(); ++i)
        if (envelope[i] > fraction * note)
            return static_cast<double>(i) / kLibraryPresetRate;
    return -1.0;
}

// The span in dB of the 5 ms RMS levels of x between the two times.
double libraryPresetSpanDb(const std::vector<float>& x, double fromSeconds, double toSeconds)
{
    constexpr double kWindowSeconds = 0.005;
    double lowest = 1e9, highest = -1e9;
    for (double t = fromSeconds; t + kWindowSeconds <= toSeconds; t += kWindowSeconds) {
        const double level = std::max(libraryPresetLevelDb(x, t, t + kWindowSeconds), -200.0);
        lowest = std::min(lowest, level);
        highest = std::max(highest, level);
    }
    return highest - lowest;
}

std::string libraryPresetCaseName(const ::testing::TestParamInfo<LibraryPresetCase>& info)
{
    std::string name = std::string(info.param.preset).substr(5) + "_" + std::to_string(info.index);
    for (char& c : name)
        if (! std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

class LibraryEffectPresetEndToEnd : public FactoryContentCopy,
                                    public ::testing::WithParamInterface<LibraryPresetCase> {
protected:
    std::string presetFile() const { return std::string(GetParam().preset) + ".mvcp"; }

    // Takes the instrument's and the layer's effects out of a parsed preset.
    static void removeEffects(picojson::value& preset)
    {
        preset.get<picojson::object>().erase("fxs");
        layerOf(preset).erase("fxs");
    }

    // The preset without its effects, written as "Dry.mvcp".
    void writeDry()
    {
        picojson::value dry = readPreset(presetFile());
        removeEffects(dry);
        writePreset("Dry.mvcp", dry);
    }

    // The preset (or its dry copy) with the voice `boostDb` hotter, written as `name`.
    void writeBoosted(const std::string& name, double boostDb, bool dry)
    {
        picojson::value preset = readPreset(presetFile());
        if (dry)
            removeEffects(preset);
        auto& settings = layerOf(preset)["oscs"].get<picojson::array>()[0].get<picojson::object>()["pluginSettings"]
                             .get<picojson::object>();
        settings["gainBoost"] = picojson::value(settings["gainBoost"].get<double>() + boostDb);
        writePreset(name, preset);
    }

    // The preset's module of `kind`, in the layer's or the instrument's effects.
    bool presetHoldsKind(const char* kind)
    {
        picojson::value preset = readPreset(presetFile());
        for (picojson::value* fxs : { &preset.get<picojson::object>()["fxs"], &layerOf(preset)["fxs"] })
            if (fxs->is<picojson::array>())
                for (const auto& module : fxs->get<picojson::array>())
                    if (module.get("path").to_str() == kind)
                        return true;
        return false;
    }

    WavAudio renderNote(const std::string& name, int note, double noteSeconds, double seconds)
    {
        return renderHeldNote(name, HeldNote {note, noteSeconds, seconds});
    }

    WavAudio renderPhrase(const std::string& name, const std::string& phrase, double seconds)
    {
        return renderFrom(name, { "--phrase", phrase, "--rate", "48000", "--length", std::to_string(seconds) }, "phrase.wav");
    }
};

TEST_P(LibraryEffectPresetEndToEnd, TheEffectDoesAudiblyWhatItsModuleDoes)
{
    const LibraryPresetCase& c = GetParam();
    ASSERT_TRUE(presetHoldsKind(c.kind)) << c.preset << " holds no " << c.kind;
    writeDry();
    const double f0 = libraryPresetNoteHz(c.note);
    switch (c.check) {
    case LibraryPresetCheck::HarmonicsRise: {
        const auto wet = leftOf(renderNote(presetFile(), c.note, 0.6, 0.6));
        const auto dry = leftOf(renderNote("Dry.mvcp", c.note, 0.6, 0.6));
        const auto overNote = [&](const std::vector<float>& x) {
            return libraryPresetBandDb(x, c.lo, c.hi) - libraryPresetBandDb(x, f0 * 0.9, f0 * 1.1);
        };
        const double rise = overNote(wet) - overNote(dry);
        std::printf("%s: harmonics over the note rise %.1f dB\n", c.preset, rise);
        EXPECT_GE(rise, c.amount);
        break;
    }
    case LibraryPresetCheck::BandMoves: {
        const auto wet = leftOf(renderNote(presetFile(), c.note, 0.6, 0.6));
        const auto dry = leftOf(renderNote("Dry.mvcp", c.note, 0.6, 0.6));
        const double move = libraryPresetBandDb(wet, c.lo, c.hi) - libraryPresetBandDb(dry, c.lo, c.hi);
        std::printf("%s: %.0f..%.0f Hz moves %.1f dB\n", c.preset, c.lo, c.hi, move);
        if (c.amount > 0.0) {
            EXPECT_GE(move, c.amount);
        } else {
            EXPECT_LE(move, c.amount);
        }
        break;
    }
    case LibraryPresetCheck::PartialAdded: {
        const auto wet = leftOf(renderNote(presetFile(), c.note, 0.6, 0.6));
        const auto dry = leftOf(renderNote("Dry.mvcp", c.note, 0.6, 0.6));
        const double wetDb = libraryPresetBandDb(wet, c.lo - 10.0, c.lo + 10.0) - libraryPresetBandDb(wet, f0 * 0.97, f0 * 1.03);
        const double dryDb = libraryPresetBandDb(dry, c.lo - 10.0, c.lo + 10.0) - libraryPresetBandDb(dry, f0 * 0.97, f0 * 1.03);
        std::printf("%s: %.0f Hz against the note %.1f dB, dry %.1f dB\n", c.preset, c.lo, wetDb, dryDb);
        EXPECT_GE(wetDb - dryDb, c.amount);
        break;
    }
    case LibraryPresetCheck::TailCut: {
        const auto wet = leftOf(renderNote(presetFile(), c.note, 0.3, 0.8));
        const auto dry = leftOf(renderNote("Dry.mvcp", c.note, 0.3, 0.8));
        const double held = libraryPresetLevelDb(wet, 0.1, 0.3) - libraryPresetLevelDb(dry, 0.1, 0.3);
        const double cut = libraryPresetLevelDb(dry, 0.42, 0.5) - libraryPresetLevelDb(wet, 0.42, 0.5);
        std::printf("%s: held %.1f dB, tail cut by %.1f dB\n", c.preset, held, cut);
        EXPECT_NEAR(held, 0.0, 1.0);
        EXPECT_GT(libraryPresetLevelDb(dry, 0.42, 0.5), kLibraryPresetSilentDb) << "the dry voice has a tail there";
        EXPECT_GE(cut, c.amount);
        break;
    }
    case LibraryPresetCheck::TailAdded: {
        const auto wet = leftOf(renderNote(presetFile(), c.note, 0.3, 0.8));
        const auto dry = leftOf(renderNote("Dry.mvcp", c.note, 0.3, 0.8));
        std::printf("%s: after the note %.1f dB, dry %.1f dB\n", c.preset, libraryPresetLevelDb(wet, 0.4, 0.7), libraryPresetLevelDb(dry, 0.4, 0.7));
        EXPECT_GE(libraryPresetLevelDb(wet, 0.4, 0.7), c.amount);
        EXPECT_LT(libraryPresetLevelDb(dry, 0.4, 0.7), kLibraryPresetSilentDb);
        break;
    }
    case LibraryPresetCheck::EchoAt: {
        constexpr double kNoteAt = 0.1;
        // The note stops dead by 0.122 s; its envelope has fallen away 6 ms later.
        constexpr double kNoteEnds = 0.128;
        const std::string phrase = std::to_string(c.note) + ":0.1:0.02";
        const auto wet = leftOf(renderPhrase(presetFile(), phrase, kNoteAt + c.lo + 0.2));
        const auto dry = leftOf(renderPhrase("Dry.mvcp", phrase, kNoteAt + c.lo + 0.2));
        const double echo = libraryPresetOnsetAfter(wet, kNoteEnds, kLibraryPresetEchoOnset) - kNoteAt;
        std::printf("%s: first echo %.4f s after the note\n", c.preset, echo);
        EXPECT_NEAR(echo, c.lo, kLibraryPresetEchoTolerance);
        EXPECT_LT(libraryPresetLevelDb(dry, kNoteEnds, kNoteAt + c.lo + 0.2), kLibraryPresetSilentDb);
        break;
    }
    case LibraryPresetCheck::PitchTo: {
        const auto wet = leftOf(renderNote(presetFile(), c.note, 0.8, 0.8));
        const auto dry = leftOf(renderNote("Dry.mvcp", c.note, 0.8, 0.8));
        const double wetHz = peakFrequency(libraryPresetStretch(wet, 0.3, 0.8), kLibraryPresetRate, kLibraryPresetFftSize);
        const double dryHz = peakFrequency(libraryPresetStretch(dry, 0.3, 0.8), kLibraryPresetRate, kLibraryPresetFftSize);
        std::printf("%s: %.1f Hz, dry %.1f Hz\n", c.preset, wetHz, dryHz);
        EXPECT_NEAR(dryHz, f0, f0 * kLibraryPresetPitchTolerance);
        EXPECT_NEAR(wetHz, c.lo, c.lo * kLibraryPresetPitchTolerance);
        break;
    }
    case LibraryPresetCheck::LeansLeft: {
        const WavAudio wet = renderNote(presetFile(), c.note, 0.6, 0.6);
        const WavAudio dry = renderNote("Dry.mvcp", c.note, 0.6, 0.6);
        ASSERT_EQ(wet.channels.size(), 2u);
        ASSERT_EQ(dry.channels.size(), 2u);
        const double lean = libraryPresetLevelDb(wet.channels[0], 0.1, 0.5) - libraryPresetLevelDb(wet.channels[1], 0.1, 0.5);
        std::printf("%s: left over right %.1f dB\n", c.preset, lean);
        EXPECT_NEAR(libraryPresetLevelDb(dry.channels[0], 0.1, 0.5) - libraryPresetLevelDb(dry.channels[1], 0.1, 0.5), 0.0, 0.1);
        EXPECT_GE(lean, c.amount);
        break;
    }
    case LibraryPresetCheck::Widens: {
        const auto sideOf = [](const WavAudio& audio) {
            std::vector<float> side(audio.frames());
            for (std::size_t i = 0; i < side.size(); ++i)
                side[i] = 0.5f * (audio.channels[0][i] - audio.channels[1][i]);
            return side;
        };
        const WavAudio wet = renderNote(presetFile(), c.note, 0.6, 0.6);
        const WavAudio dry = renderNote("Dry.mvcp", c.note, 0.6, 0.6);
        ASSERT_EQ(wet.channels.size(), 2u);
        ASSERT_EQ(dry.channels.size(), 2u);
        const double width = libraryPresetLevelDb(sideOf(wet), 0.1, 0.5) - libraryPresetLevelDb(wet.channels[0], 0.1, 0.5);
        std::printf("%s: side against left %.1f dB\n", c.preset, width);
        EXPECT_LT(libraryPresetLevelDb(sideOf(dry), 0.1, 0.5), kLibraryPresetSilentDb);
        EXPECT_GE(width, c.amount);
        break;
    }
    case LibraryPresetCheck::Chops: {
        const auto wet = leftOf(renderNote(presetFile(), c.note, 1.0, 1.0));
        const auto dry = leftOf(renderNote("Dry.mvcp", c.note, 1.0, 1.0));
        std::printf("%s: 5 ms levels span %.1f dB, dry %.1f dB\n", c.preset, libraryPresetSpanDb(wet, 0.2, 0.9),
                    libraryPresetSpanDb(dry, 0.2, 0.9));
        EXPECT_LT(libraryPresetSpanDb(dry, 0.2, 0.9), 3.0);
        EXPECT_GE(libraryPresetSpanDb(wet, 0.2, 0.9), c.amount);
        break;
    }
    case LibraryPresetCheck::Squeezes: {
        const auto wet = leftOf(renderPhrase(presetFile(), kLibraryPresetSqueezePhrase, 1.0));
        const auto dry = leftOf(renderPhrase("Dry.mvcp", kLibraryPresetSqueezePhrase, 1.0));
        const auto step = [](const std::vector<float>& x) { return libraryPresetLevelDb(x, 0.7, 0.95) - libraryPresetLevelDb(x, 0.2, 0.45); };
        std::printf("%s: one note to four %.1f dB, dry %.1f dB\n", c.preset, step(wet), step(dry));
        EXPECT_GE(step(dry) - step(wet), c.amount);
        break;
    }
    case LibraryPresetCheck::HoldsTheCeiling: {
        writeBoosted("Hot.mvcp", c.lo, false);
        writeBoosted("Hot dry.mvcp", c.lo, true);
        const WavAudio wet = renderPhrase("Hot.mvcp", kLibraryPresetSqueezePhrase, 1.0);
        const WavAudio dry = renderPhrase("Hot dry.mvcp", kLibraryPresetSqueezePhrase, 1.0);
        ASSERT_EQ(wet.channels.size(), 2u);
        std::printf("%s: %.0f dB hotter, peak %.2f dBFS, dry %.2f dBFS\n", c.preset, c.lo, libraryPresetPeakDb(wet.channels[0]),
                    libraryPresetPeakDb(leftOf(dry)));
        EXPECT_GE(libraryPresetPeakDb(leftOf(dry)), c.lo / 2.0) << "the hot voice goes far over full scale";
        for (const auto& channel : wet.channels)
            EXPECT_LE(libraryPresetPeakDb(channel), c.amount);
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(EachLibraryEffectPreset, LibraryEffectPresetEndToEnd, ::testing::ValuesIn(kLibraryPresetCases),
                         libraryPresetCaseName);

} // namespace
} // namespace Felu::Test

#endif
