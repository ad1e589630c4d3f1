// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content: each wrapped library chorus, flanger, phaser, diffused delay and the simplified
// plate, heard through the factory preset that shows it off ("FX - Chorus Ensemble", "FX - Jet
// Flanger", "FX - Diffused Echo", "FX - Plate Wash"…) or a variant of that preset written here.

#include "tests/support/FactoryContentCopy.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {
namespace {

constexpr double kLibraryFxRate = 48000.0;
// A wrapped module's own parameters follow the adapter's first five engine parameters.
constexpr std::size_t kLibraryFxFirstOwn = 5;

// One kind: its tag, the factory preset whose one effect it is, the own parameters a variant of
// that preset sets over the kind's defaults (index, value) and, for the choruses, whether its
// wet copies differ between left and right.
struct LibraryFxKind {
    const char* path;
    const char* preset;
    std::vector<std::pair<std::size_t, double>> own;
    bool stereo = true;
};

// Choruses: A3 held over the whole render; the steady stretch starts after the attack.
constexpr double kLibraryChorusFundamental = 220.0;
constexpr std::size_t kLibraryChorusFftSize = 32768;
constexpr double kLibraryChorusSteadyFrom = 0.25;
// Power within this many hertz of a harmonic counts as the harmonic's own.
constexpr double kLibraryChorusHarmonicBandHz = 6.0;
constexpr double kLibraryChorusMaxMonoSideDb = -60.0;
constexpr double kLibraryChorusMinSideDb = -30.0;
constexpr double kLibraryChorusMinSpreadGainDb = 10.0;

// Flangers and phasers: A2 (a saw, harmonics every 110 Hz) held; its harmonic levels compared over time.
constexpr double kLibrarySweepFundamental = 110.0;
constexpr std::size_t kLibrarySweepWindow = 4096;
constexpr int kLibrarySweepHarmonics = 60;
// Windows from kLibrarySweepFirstSeconds, one every kLibrarySweepStepSeconds.
constexpr double kLibrarySweepFirstSeconds = 0.2;
constexpr double kLibrarySweepStepSeconds = 0.1;
constexpr int kLibrarySweepWindows = 15;
constexpr double kLibrarySweepMaxDryChangeDb = 1.0;
constexpr double kLibrarySweepMinChangeDb = 3.0;
constexpr double kLibrarySweepMinNotchDb = 6.0;

// Diffused delays: a short A4 at 120 BPM, echoing after 250 ms ("1/8", or the free time) with no
// diffusion, damping or dry path.
constexpr double kEighthEntry = 7.0 / 16.0;
constexpr double kQuarterSecondFreeTime = 0.49925; // 1 + 999 v² ms
constexpr double kDiffusedEchoMs = 250.0;
constexpr double kDiffusedEchoToleranceMs = 1.0;
// A sound's onset: its first sample above this level (the note starts from silence).
constexpr double kDiffusedOnsetLevel = 1e-5;

// The simplified plate: a 0.2 s note in a 2 s render, its tail measured after the dry sound ends.
constexpr const char* kPlateWashPreset = "FX - Plate Wash.mvcp";
constexpr std::size_t kPlateWashMix = kLibraryFxFirstOwn + 10;
constexpr double kPlateWashDrySilentFrom = 0.9;
constexpr double kPlateWashRenderSeconds = 2.0;
constexpr double kPlateWashWindow = 0.1;
constexpr int kPlateWashWindows = 11; // from kPlateWashDrySilentFrom to the end
constexpr double kPlateWashTailAudibleDb = -70.0;
// The tail's level falls at least this fast (a least-squares line through the windows' levels).
constexpr double kPlateWashMinDecayDbPerSecond = 3.0;

class LibraryEffectsEndToEnd : public FactoryContentCopy {
protected:
    // `note` held for `noteSeconds` in a render `lengthSeconds` long at 120 BPM, from the initial preset `name`.
    WavAudio renderLibraryFx(const std::string& name, const std::string& note, const std::string& noteSeconds,
                             const std::string& lengthSeconds)
    {
        std::vector<std::string> args = noteArgs(note, noteSeconds, "48000", lengthSeconds);
        args.insert(args.end(), { "--tempo", "120" });
        return renderFrom(name, args, "fx.wav");
    }

    // The object holding the effect list of `preset`: its first layer when that has one, else the instrument.
    static picojson::object& libraryEffectHolder(picojson::value& preset)
    {
        picojson::object& layer = layerOf(preset);
        return layer.count("fxs") != 0 ? layer : preset.get<picojson::object>();
    }

    // The one effect of `preset`.
    static picojson::object& onlyLibraryEffect(picojson::value& preset)
    {
        picojson::value& fxs = libraryEffectHolder(preset)["fxs"];
        if (!fxs.is<picojson::array>() || fxs.get<picojson::array>().size() != 1) {
            ADD_FAILURE() << "the preset holds not exactly one effect";
            static picojson::object none;
            return none;
        }
        return fxs.get<picojson::array>()[0].get<picojson::object>();
    }

    // The name of the preset that plays `kind`: its factory preset as it is when the kind sets
    // nothing, else a variant of it with the effect at its defaults but for the kind's own
    // settings, written as `prefix` and the kind's name. Checks that the factory preset holds the kind.
    std::string presetPlaying(const LibraryFxKind& kind, const std::string& prefix)
    {
        picojson::value preset = readPreset(kind.preset);
        picojson::object& module = onlyLibraryEffect(preset);
        EXPECT_EQ(module["path"].to_str(), kind.path) << kind.preset;
        if (kind.own.empty())
            return kind.preset;
        module["parameters"] = picojson::value(picojson::array());
        for (const auto& [index, value] : kind.own)
            setModuleParameter(module, kLibraryFxFirstOwn + index, value);
        const std::string name = prefix + (kind.path + 3) + ".mvcp";
        writePreset(name, preset);
        return name;
    }

    // The factory preset `factoryPreset` without its effect; written as `name`.
    void writeDryVariant(const char* factoryPreset, const std::string& name)
    {
        picojson::value preset = readPreset(factoryPreset);
        onlyLibraryEffect(preset);
        libraryEffectHolder(preset).erase("fxs");
        writePreset(name, preset);
    }

    // `size` samples of `x` from `fromSeconds`; empty, and a failure, when the render is shorter.
    static std::vector<float> stretchOf(const std::vector<float>& x, double fromSeconds, std::size_t size)
    {
        const auto from = static_cast<std::size_t>(fromSeconds * kLibraryFxRate);
        if (from + size > x.size()) {
            ADD_FAILURE() << "a render of " << x.size() << " samples ends before " << from + size;
            return {};
        }
        return std::vector<float>(x.begin() + static_cast<std::ptrdiff_t>(from),
                                  x.begin() + static_cast<std::ptrdiff_t>(from + size));
    }

    // Level in dB of (L − R) over (L + R) across the steady stretch: how far the image is from mono.
    static double chorusSideDb(const WavAudio& audio)
    {
        const std::vector<float> left = stretchOf(audio.channels[0], kLibraryChorusSteadyFrom, kLibraryChorusFftSize);
        const std::vector<float> right = stretchOf(audio.channels[1], kLibraryChorusSteadyFrom, kLibraryChorusFftSize);
        double side = 0.0;
        double mid = 0.0;
        for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
            side += (static_cast<double>(left[i]) - right[i]) * (static_cast<double>(left[i]) - right[i]);
            mid += (static_cast<double>(left[i]) + right[i]) * (static_cast<double>(left[i]) + right[i]);
        }
        return std::max(10.0 * std::log10((side + 1e-300) / (mid + 1e-300)), kSilenceFloorDb);
    }

    // The share in dB of the left channel's power that lies away from the harmonics of the note:
    // a steady tone keeps nearly all of it on its harmonics, pitch-modulated copies spread it.
    static double chorusSpreadDb(const WavAudio& audio)
    {
        const std::vector<float> left = stretchOf(audio.channels[0], kLibraryChorusSteadyFrom, kLibraryChorusFftSize);
        if (left.empty())
            return 0.0;
        const std::vector<double> power = powerSpectrum(left, 0, kLibraryChorusFftSize);
        const double binHz = kLibraryFxRate / static_cast<double>(kLibraryChorusFftSize);
        double total = 0.0;
        double away = 0.0;
        for (std::size_t k = 1; k < power.size(); ++k) {
            const double hz = static_cast<double>(k) * binHz;
            const double nearest =
                std::max(1.0, std::round(hz / kLibraryChorusFundamental)) * kLibraryChorusFundamental;
            total += power[k];
            if (std::fabs(hz - nearest) > kLibraryChorusHarmonicBandHz)
                away += power[k];
        }
        return 10.0 * std::log10((away + 1e-300) / (total + 1e-300));
    }

    // Levels in dB of the first kLibrarySweepHarmonics harmonics of A2 in the window at `atSeconds`.
    static std::vector<double> sweepHarmonicsDb(const std::vector<float>& x, double atSeconds)
    {
        const std::vector<float> window = stretchOf(x, atSeconds, kLibrarySweepWindow);
        std::vector<double> levels;
        if (window.empty())
            return levels;
        const std::vector<double> power = powerSpectrum(window, 0, kLibrarySweepWindow);
        const double binHz = kLibraryFxRate / static_cast<double>(kLibrarySweepWindow);
        for (int h = 1; h <= kLibrarySweepHarmonics; ++h) {
            const auto centre = static_cast<std::size_t>(std::lround(h * kLibrarySweepFundamental / binHz));
            double strongest = 0.0;
            for (std::size_t k = centre - 1; k <= centre + 1 && k < power.size(); ++k)
                strongest = std::max(strongest, power[k]);
            levels.push_back(10.0 * std::log10(strongest + 1e-300));
        }
        return levels;
    }

    // How far the spectrum's shape moves: over the windows after the first, the largest standard
    // deviation across harmonics of their level change from the first window (a change of level
    // alone moves every harmonic alike and reads 0).
    static double sweepShapeChangeDb(const std::vector<float>& x)
    {
        const std::vector<double> first = sweepHarmonicsDb(x, kLibrarySweepFirstSeconds);
        double largest = 0.0;
        for (int w = 1; w < kLibrarySweepWindows; ++w) {
            const std::vector<double> now = sweepHarmonicsDb(x, kLibrarySweepFirstSeconds + w * kLibrarySweepStepSeconds);
            if (now.size() != first.size() || now.empty())
                return 0.0;
            double mean = 0.0;
            for (std::size_t h = 0; h < now.size(); ++h)
                mean += now[h] - first[h];
            mean /= static_cast<double>(now.size());
            double variance = 0.0;
            for (std::size_t h = 0; h < now.size(); ++h)
                variance += (now[h] - first[h] - mean) * (now[h] - first[h] - mean);
            largest = std::max(largest, std::sqrt(variance / static_cast<double>(now.size())));
        }
        return largest;
    }

    // The deepest notch: over the windows, the largest cut of one harmonic of `x` against the
    // same harmonic of `dry`, beyond the mean cut of all of them.
    static double sweepNotchDepthDb(const std::vector<float>& x, const std::vector<float>& dry)
    {
        double deepest = 0.0;
        for (int w = 0; w < kLibrarySweepWindows; ++w) {
            const double t = kLibrarySweepFirstSeconds + w * kLibrarySweepStepSeconds;
            const std::vector<double> wet = sweepHarmonicsDb(x, t);
            const std::vector<double> reference = sweepHarmonicsDb(dry, t);
            if (wet.size() != reference.size() || wet.empty())
                return 0.0;
            double mean = 0.0;
            double largest = 0.0;
            for (std::size_t h = 0; h < wet.size(); ++h) {
                mean += reference[h] - wet[h];
                largest = std::max(largest, reference[h] - wet[h]);
            }
            deepest = std::max(deepest, largest - mean / static_cast<double>(wet.size()));
        }
        return deepest;
    }

    // The slope of the least-squares line through (times, levels).
    static double plateWashSlopeDbPerSecond(const std::vector<double>& times, const std::vector<double>& levels)
    {
        const auto n = static_cast<double>(times.size());
        double st = 0.0, sl = 0.0, stt = 0.0, stl = 0.0;
        for (std::size_t i = 0; i < times.size(); ++i) {
            st += times[i];
            sl += levels[i];
            stt += times[i] * times[i];
            stl += times[i] * levels[i];
        }
        const double denominator = n * stt - st * st;
        return denominator > 0.0 ? (n * stl - st * sl) / denominator : 0.0;
    }

    static double libraryFxPeak(const WavAudio& audio)
    {
        float peak = 0.0f;
        for (const auto& channel : audio.channels)
            for (float sample : channel)
                peak = std::max(peak, std::fabs(sample));
        return peak;
    }
};

} // namespace

TEST_F(LibraryEffectsEndToEnd, EveryChorusKindWidensTheImageAndSpreadsTheToneWithPitchModulatedCopies)
{
    // Each kind as its factory preset sets it. The single-voice vintage chorus adds one wet copy
    // to both channels: it detunes but keeps the image mono.
    const LibraryFxKind kinds[] = {
        { "@Z5Ensemble", "FX - Chorus Ensemble.mvcp", {}, true },
        { "@Z5DimensionChorus", "FX - Dimension Wide.mvcp", {}, true },
        { "@Z5VintageChorus", "FX - Vintage Chorus.mvcp", {}, false },
        { "@Z5MultiChorus", "FX - Multi Chorus Pad.mvcp", {}, true },
    };
    // These presets play the same saw at different levels; the measures below are ratios, so one
    // dry render serves them all.
    writeDryVariant(kinds[0].preset, "Chorus dry.mvcp");
    const WavAudio dry = renderLibraryFx("Chorus dry.mvcp", "57", "1", "1");
    ASSERT_EQ(dry.channels.size(), 2u) << lastErr;
    const double drySide = chorusSideDb(dry);
    const double drySpread = chorusSpreadDb(dry);
    EXPECT_LT(drySide, kLibraryChorusMaxMonoSideDb) << "the dry saw is not mono";

    for (const LibraryFxKind& kind : kinds) {
        SCOPED_TRACE(kind.path);
        const WavAudio wet = renderLibraryFx(presetPlaying(kind, "Chorus "), "57", "1", "1");
        ASSERT_EQ(wet.channels.size(), 2u) << lastErr;
        const double side = chorusSideDb(wet);
        const double spread = chorusSpreadDb(wet);
        std::printf("%s: side %.1f dB (dry %.1f), off-harmonic share %.1f dB (dry %.1f)\n", kind.path, side,
                    drySide, spread, drySpread);
        if (kind.stereo) {
            EXPECT_GT(side, kLibraryChorusMinSideDb) << "left and right hardly differ";
        } else {
            EXPECT_LT(side, kLibraryChorusMaxMonoSideDb) << "left and right differ";
        }
        EXPECT_GT(spread, drySpread + kLibraryChorusMinSpreadGainDb) << "no pitch-modulated copies";
    }
}

TEST_F(LibraryEffectsEndToEnd, EveryFlangerAndPhaserKindSweepsNotchesThroughASaw)
{
    // Each kind as its factory preset sets it.
    const LibraryFxKind kinds[] = {
        { "@Z5Flanger", "FX - Jet Flanger.mvcp", {} },
        { "@Z5Phaser", "FX - Phase Sweep.mvcp", {} },
        { "@Z5VintageFlanger", "FX - Vintage Flanger.mvcp", {} },
        { "@Z5VintagePhaser", "FX - Vintage Phaser.mvcp", {} },
    };
    // The same saw at different levels in each preset; the measures compare shapes, not levels.
    writeDryVariant(kinds[0].preset, "Sweep dry.mvcp");
    const WavAudio dry = renderLibraryFx("Sweep dry.mvcp", "45", "2", "2");
    ASSERT_EQ(dry.channels.size(), 2u) << lastErr;
    const double dryChange = sweepShapeChangeDb(dry.channels[0]);
    EXPECT_LT(dryChange, kLibrarySweepMaxDryChangeDb) << "the dry saw's spectrum moves";

    for (const LibraryFxKind& kind : kinds) {
        SCOPED_TRACE(kind.path);
        const WavAudio wet = renderLibraryFx(presetPlaying(kind, "Sweep "), "45", "2", "2");
        ASSERT_EQ(wet.channels.size(), 2u) << lastErr;
        for (std::size_t c = 0; c < 2; ++c) {
            const double change = sweepShapeChangeDb(wet.channels[c]);
            const double notch = sweepNotchDepthDb(wet.channels[c], dry.channels[c]);
            std::printf("%s channel %zu: spectral shape change %.1f dB (dry %.1f), deepest notch %.1f dB\n", kind.path,
                        c, change, dryChange, notch);
            EXPECT_GT(change, kLibrarySweepMinChangeDb) << "channel " << c;
            EXPECT_GT(notch, kLibrarySweepMinNotchDb) << "channel " << c;
        }
    }
}

TEST_F(LibraryEffectsEndToEnd, EveryDiffusedDelayKindEchoesAtItsSetTime)
{
    // Mix all wet, no damping, no diffusion; the synced "1/8" in the first, the free time in the
    // second (its Sync row off).
    const LibraryFxKind kinds[] = {
        { "@Z5DiffuserDelay", "FX - Diffused Echo.mvcp", { { 0, 1.0 }, { 1, kEighthEntry }, { 3, 1.0 }, { 4, 0.0 } } },
        { "@Z5DiffusorDelayMKII", "FX - Free Diffused Echo.mvcp",
          { { 0, 1.0 }, { 1, kQuarterSecondFreeTime }, { 3, 1.0 }, { 4, 0.0 }, { 5, 0.0 } } },
    };
    writeDryVariant(kinds[0].preset, "Echo dry.mvcp");
    const WavAudio dry = renderLibraryFx("Echo dry.mvcp", "69", "0.05", "0.6");
    ASSERT_EQ(dry.channels.size(), 2u) << lastErr;
    const std::size_t note = firstSampleAbove(dry.channels[0], kDiffusedOnsetLevel);
    ASSERT_LT(note, dry.channels[0].size());

    for (const LibraryFxKind& kind : kinds) {
        SCOPED_TRACE(kind.path);
        const WavAudio wet = renderLibraryFx(presetPlaying(kind, "Echo "), "69", "0.05", "0.6");
        ASSERT_EQ(wet.channels.size(), 2u) << lastErr;
        for (std::size_t c = 0; c < 2; ++c) {
            const std::size_t echo = firstSampleAbove(wet.channels[c], kDiffusedOnsetLevel);
            const double ms = (static_cast<double>(echo) - static_cast<double>(note)) * 1000.0 / kLibraryFxRate;
            std::printf("%s channel %zu: echo %.2f ms after the note\n", kind.path, c, ms);
            EXPECT_NEAR(ms, kDiffusedEchoMs, kDiffusedEchoToleranceMs) << "channel " << c;
        }
    }
}

TEST_F(LibraryEffectsEndToEnd, TheSimplifiedPlateLeavesADecayingTailWithoutClipping)
{
    picojson::value preset = readPreset(kPlateWashPreset);
    EXPECT_EQ(onlyLibraryEffect(preset)["path"].to_str(), "@Z5DattorroReverbSimplified");
    setModuleParameter(onlyLibraryEffect(preset), kPlateWashMix, 0.0);
    writePreset("Plate dry.mvcp", preset);

    const WavAudio dry = renderLibraryFx("Plate dry.mvcp", "60", "0.2", std::to_string(kPlateWashRenderSeconds));
    const WavAudio wet = renderLibraryFx(kPlateWashPreset, "60", "0.2", std::to_string(kPlateWashRenderSeconds));
    ASSERT_EQ(dry.channels.size(), 2u) << lastErr;
    ASSERT_EQ(wet.channels.size(), 2u) << lastErr;
    EXPECT_LT(libraryFxPeak(wet), 1.0) << "the plate clips";
    for (std::size_t c = 0; c < 2; ++c) {
        EXPECT_LT(noteLevelDb(dry.channels[c], kPlateWashDrySilentFrom, kPlateWashRenderSeconds), kNoteSilentDb)
            << "channel " << c;
        std::vector<double> times;
        std::vector<double> levels;
        for (int w = 0; w < kPlateWashWindows; ++w) {
            const double t = kPlateWashDrySilentFrom + w * kPlateWashWindow;
            times.push_back(t);
            levels.push_back(noteLevelDb(wet.channels[c], t, t + kPlateWashWindow));
        }
        const double slope = plateWashSlopeDbPerSecond(times, levels);
        std::printf("channel %zu: tail from %.1f dB to %.1f dB, %.1f dB/s\n", c, levels.front(), levels.back(), slope);
        EXPECT_GT(*std::min_element(levels.begin(), levels.end()), kPlateWashTailAudibleDb) << "channel " << c;
        EXPECT_LT(slope, -kPlateWashMinDecayDbPerSecond) << "channel " << c;
    }
}

} // namespace Felu::Test

#endif
