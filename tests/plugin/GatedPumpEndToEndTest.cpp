// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content: the wrapped transient shaper, tempo pumper and gated reverb heard through
// "Gated Pump", the wrapped de-esser through "FX - De-Essed Lead", and variants of both written here.

#include "tests/support/FactoryContentCopy.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {
namespace {

constexpr double kGatedPumpRate = 48000.0;
constexpr const char* kGatedPumpPreset = "Gated Pump.mvcp";
constexpr const char* kDeEssedLeadPreset = "FX - De-Essed Lead.mvcp";
// A wrapped module's own parameters follow the adapter's first five engine parameters.
constexpr std::size_t kGatedPumpFirstOwn = 5;
constexpr std::size_t kTransientAttack = kGatedPumpFirstOwn + 0;
constexpr std::size_t kDeEsserKeyListen = kGatedPumpFirstOwn + 0;

// The pumper: one trigger per beat at 100 BPM; the level is read in 5 ms windows, and a dip is a
// stretch of windows this far below the held note's median level.
constexpr double kPumpBeatSamples = 28800.0;
constexpr double kPumpBeatTolerance = 0.01;
constexpr std::size_t kPumpWindow = 240;
constexpr double kPumpDipDb = 6.0;
constexpr double kPumpHeldFromSeconds = 0.05;
constexpr double kPumpHeldToSeconds = 2.0;
// Windows of a dip closer than this belong to one dip.
constexpr std::size_t kPumpSameDipWindows = 20;

// The gated reverb: against the preset without it, a wet sound near the dry level while the note
// is held, and after the note-off (at 2 s) a fall of 60 dB under the held level no more than 0.3 s
// after the preset without it falls (the layer keeps playing, so the reverb rings out its last
// quarter of a second after the voices end).
constexpr double kGatedReverbNoteOffSeconds = 2.0;
constexpr double kGatedReverbFallDb = 60.0;
constexpr double kGatedReverbMaxLaterSeconds = 0.3;
constexpr double kGatedReverbDryGain = 0.75; // 1 − Mix²
constexpr double kGatedReverbMaxBelowDryDb = 12.0;
constexpr double kGatedReverbMustFallWithinSeconds = 0.9; // of the 1 s after the note-off

// The transient shaper: the onset's peak over the steady level, Attack +100 % against −100 %.
constexpr double kTransientOnsetSeconds = 0.03;
constexpr double kTransientSteadyFromSeconds = 0.5;
constexpr double kTransientSteadyToSeconds = 1.0;
constexpr double kTransientMinOnsetGainDb = 3.0;

// The de-esser: a bright held note, its top octaves against its body.
constexpr std::size_t kDeEsserFftSize = 8192;
constexpr double kDeEsserSettledFromSeconds = 0.3;
constexpr double kDeEsserSettledToSeconds = 1.0;
constexpr double kDeEsserBodyToHz = 600.0;
constexpr double kDeEsserSibilanceFromHz = 6000.0;
constexpr double kDeEsserSibilanceToHz = 16000.0;
constexpr double kDeEsserMinReductionDb = 3.0;
constexpr double kDeEsserBodyToleranceDb = 1.0;
constexpr double kDeEsserMinListenCutDb = 20.0;
constexpr double kDeEsserAudibleDb = -40.0;

class GatedPumpEndToEnd : public FactoryContentCopy {
protected:
    // Note 48 held 2 s of a 3 s render at 48 kHz, 100 BPM, transport playing, from the initial preset `name`.
    WavAudio renderGatedPump(const std::string& name)
    {
        std::vector<std::string> args = noteArgs("48", "2", "48000", "3");
        args.insert(args.end(), { "--tempo", "100", "--transport", "play" });
        return renderFrom(name, args, "pump.wav");
    }

    // The effect list of the preset's layer.
    static picojson::array& layerEffects(picojson::value& preset)
    {
        picojson::value& fxs = layerOf(preset)["fxs"];
        if (!fxs.is<picojson::array>())
            fxs = picojson::value(picojson::array());
        return fxs.get<picojson::array>();
    }

    // The effect of the preset's layer at `path`; null (with a failure) when there is none.
    static picojson::object* layerEffect(picojson::value& preset, const char* path)
    {
        for (picojson::value& module : layerEffects(preset))
            if (module.get("path").to_str() == path)
                return &module.get<picojson::object>();
        ADD_FAILURE() << "no " << path;
        return nullptr;
    }

    // "Gated Pump" with only its transient shaper, Attack at `attack`; written as `name`.
    void writeTransientVariant(const std::string& name, double attack)
    {
        picojson::value preset = readPreset(kGatedPumpPreset);
        picojson::object* transient = layerEffect(preset, "@Z5Transient");
        ASSERT_NE(transient, nullptr);
        setModuleParameter(*transient, kTransientAttack, attack);
        const picojson::value kept(*transient);
        layerEffects(preset) = picojson::array { kept };
        writePreset(name, preset);
    }

    // "Gated Pump" without its gated reverb; written as `name`.
    void writeWithoutGatedReverb(const std::string& name)
    {
        picojson::value preset = readPreset(kGatedPumpPreset);
        ASSERT_NE(layerEffect(preset, "@Z5NonLinearReverb"), nullptr);
        picojson::array& fxs = layerEffects(preset);
        fxs.erase(std::remove_if(fxs.begin(), fxs.end(),
                                 [](const picojson::value& m) { return m.get("path").to_str() == "@Z5NonLinearReverb"; }),
                  fxs.end());
        writePreset(name, preset);
    }

    // The seconds after the note-off from which every later window lies kGatedReverbFallDb
    // under the held stretch's median level; the render's remaining length when it never does.
    static double gatedReverbFallSeconds(const WavAudio& audio)
    {
        const std::vector<double> levels = pumpWindowLevels(audio);
        const auto first = static_cast<std::size_t>(kPumpHeldFromSeconds * kGatedPumpRate) / kPumpWindow;
        const auto noteOff = static_cast<std::size_t>(kGatedReverbNoteOffSeconds * kGatedPumpRate) / kPumpWindow;
        if (noteOff >= levels.size() || first >= noteOff)
            return 0.0;
        std::vector<double> held(levels.begin() + static_cast<std::ptrdiff_t>(first),
                                 levels.begin() + static_cast<std::ptrdiff_t>(noteOff));
        std::nth_element(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(held.size() / 2), held.end());
        const double floor = held[held.size() / 2] - kGatedReverbFallDb;
        std::size_t quietFrom = levels.size();
        while (quietFrom > noteOff && levels[quietFrom - 1] < floor)
            --quietFrom;
        return static_cast<double>((quietFrom - noteOff) * kPumpWindow) / kGatedPumpRate;
    }

    // "FX - De-Essed Lead" with its de-esser's parameter `index` at `value`, or with no de-esser
    // when `index` is 0; written as `name`.
    void writeDeEsserVariant(const std::string& name, std::size_t index, double value)
    {
        picojson::value preset = readPreset(kDeEssedLeadPreset);
        picojson::object* deEsser = layerEffect(preset, "@Z5DeEsser");
        ASSERT_NE(deEsser, nullptr);
        if (index == 0)
            layerEffects(preset).clear();
        else
            setModuleParameter(*deEsser, index, value);
        writePreset(name, preset);
    }

    // Level in dB of both channels in consecutive kPumpWindow windows.
    static std::vector<double> pumpWindowLevels(const WavAudio& audio)
    {
        std::vector<double> levels;
        if (audio.channels.size() != 2)
            return levels;
        const std::size_t size = std::min(audio.channels[0].size(), audio.channels[1].size());
        for (std::size_t start = 0; start + kPumpWindow <= size; start += kPumpWindow) {
            double sum = 0.0;
            for (std::size_t c = 0; c < 2; ++c)
                for (std::size_t i = start; i < start + kPumpWindow; ++i)
                    sum += static_cast<double>(audio.channels[c][i]) * audio.channels[c][i];
            levels.push_back(10.0 * std::log10(sum / (2.0 * kPumpWindow) + 1e-30));
        }
        return levels;
    }

    // The first sample of each dip while the note is held: the start of each run of windows at
    // least kPumpDipDb under the held stretch's median level (the first window of each run).
    static std::vector<double> pumpDipStarts(const WavAudio& audio)
    {
        const std::vector<double> levels = pumpWindowLevels(audio);
        const auto first = static_cast<std::size_t>(kPumpHeldFromSeconds * kGatedPumpRate) / kPumpWindow;
        const auto last = std::min(levels.size(), static_cast<std::size_t>(kPumpHeldToSeconds * kGatedPumpRate) / kPumpWindow);
        std::vector<double> starts;
        if (last <= first)
            return starts;
        std::vector<double> held(levels.begin() + static_cast<std::ptrdiff_t>(first),
                                 levels.begin() + static_cast<std::ptrdiff_t>(last));
        std::nth_element(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(held.size() / 2), held.end());
        const double threshold = held[held.size() / 2] - kPumpDipDb;
        std::size_t lastDip = 0;
        bool any = false;
        for (std::size_t w = first; w < last; ++w) {
            if (levels[w] >= threshold)
                continue;
            // A dip already under way where the stretch begins has no start in it.
            if ((!any || w - lastDip > kPumpSameDipWindows) && w != first)
                starts.push_back(static_cast<double>(w * kPumpWindow));
            lastDip = w;
            any = true;
        }
        return starts;
    }

    // The largest sample magnitude of the left channel in the first kTransientOnsetSeconds after
    // its onset, over its RMS in the steady stretch, in dB.
    static double transientOnsetOverSteadyDb(const WavAudio& audio)
    {
        const std::vector<float> x = leftOf(audio);
        const std::size_t onset = firstSampleAbove(x, 1e-4);
        const std::size_t end = std::min(x.size(), onset + static_cast<std::size_t>(kTransientOnsetSeconds * kGatedPumpRate));
        float peak = 0.0f;
        for (std::size_t i = onset; i < end; ++i)
            peak = std::max(peak, std::fabs(x[i]));
        const double steadyDb = levelDbBetween(x, kGatedPumpRate, kTransientSteadyFromSeconds, kTransientSteadyToSeconds, kSilenceFloorDb);
        return 20.0 * std::log10(peak + 1e-30) - steadyDb;
    }

    // Level in dB of the left channel's settled stretch between `low` and `high` Hz.
    static double deEsserBandDb(const WavAudio& audio, double low, double high)
    {
        const std::vector<float> x = leftOf(audio);
        const auto from = std::min(x.size(), static_cast<std::size_t>(kDeEsserSettledFromSeconds * kGatedPumpRate));
        const auto to = std::min(x.size(), static_cast<std::size_t>(kDeEsserSettledToSeconds * kGatedPumpRate));
        const std::vector<float> settled(x.begin() + static_cast<std::ptrdiff_t>(from),
                                         x.begin() + static_cast<std::ptrdiff_t>(to));
        return bandLevelDb(welchSpectrum(settled, kDeEsserFftSize), kGatedPumpRate, low, high);
    }

    // A3 held 1 s of a 1.2 s render at 48 kHz from the initial preset `name`.
    WavAudio renderDeEssedA3(const std::string& name)
    {
        return renderFrom(name, noteArgs("57", "1", "48000", "1.2"), "deess.wav");
    }
};

} // namespace

TEST_F(GatedPumpEndToEnd, ThePumperDipsTheHeldNoteOnEveryBeatOfTheHostTempo)
{
    const WavAudio audio = renderGatedPump(kGatedPumpPreset);
    ASSERT_EQ(audio.channels.size(), 2u) << lastErr;
    const std::vector<double> dips = pumpDipStarts(audio);
    ASSERT_GE(dips.size(), 3u) << "one dip per beat of 0.6 s over the 2 s note";
    for (std::size_t i = 1; i < dips.size(); ++i)
        EXPECT_NEAR(dips[i] - dips[i - 1], kPumpBeatSamples, kPumpBeatSamples * kPumpBeatTolerance)
            << "dip " << i << " at sample " << dips[i];
}

TEST_F(GatedPumpEndToEnd, TheGatedReverbAddsLevelWhileHeldAndStopsSoonAfterTheNote)
{
    writeWithoutGatedReverb("Pump only.mvcp");
    const WavAudio full = renderGatedPump(kGatedPumpPreset);
    const WavAudio pumpOnly = renderGatedPump("Pump only.mvcp");
    ASSERT_EQ(full.channels.size(), 2u) << lastErr;
    ASSERT_EQ(pumpOnly.channels.size(), 2u) << lastErr;
    // The dry path at Mix 50 % is 0.75 of the preset without the reverb (no dry delay), so what
    // remains after taking it away is what the reverb adds.
    const std::vector<float> withReverb = leftOf(full);
    const std::vector<float> without = leftOf(pumpOnly);
    std::vector<float> added(std::min(withReverb.size(), without.size()));
    for (std::size_t i = 0; i < added.size(); ++i)
        added[i] = withReverb[i] - kGatedReverbDryGain * without[i];
    const double dryHeld = levelDbBetween(without, kGatedPumpRate, kPumpHeldFromSeconds, kPumpHeldToSeconds, kSilenceFloorDb);
    const double addedHeld = levelDbBetween(added, kGatedPumpRate, kPumpHeldFromSeconds, kPumpHeldToSeconds, kSilenceFloorDb);
    EXPECT_GT(addedHeld, dryHeld - kGatedReverbMaxBelowDryDb) << "the reverb adds " << addedHeld << " dB to " << dryHeld << " dB";
    const double fullFall = gatedReverbFallSeconds(full);
    const double dryFall = gatedReverbFallSeconds(pumpOnly);
    EXPECT_LT(fullFall, kGatedReverbMustFallWithinSeconds) << "the full preset falls 60 dB before the render ends";
    EXPECT_LE(fullFall, dryFall + kGatedReverbMaxLaterSeconds) << "falls 60 dB after " << fullFall << " s, without the reverb " << dryFall << " s";
}

TEST_F(GatedPumpEndToEnd, TheTransientShapersAttackRaisesTheOnsetOverTheSustain)
{
    writeTransientVariant("Transient soft.mvcp", 0.0);
    writeTransientVariant("Transient hard.mvcp", 1.0);
    const double soft = transientOnsetOverSteadyDb(renderGatedPump("Transient soft.mvcp"));
    const double hard = transientOnsetOverSteadyDb(renderGatedPump("Transient hard.mvcp"));
    EXPECT_GE(hard - soft, kTransientMinOnsetGainDb) << "onset over sustain: -100 % " << soft << " dB, +100 % " << hard << " dB";
}

TEST_F(GatedPumpEndToEnd, TheDeEsserTakesTheTopOctavesDownAndItsKeyListenPlaysOnlyThem)
{
    writeDeEsserVariant("Lead dry.mvcp", 0, 0.0);
    writeDeEsserVariant("Lead listen.mvcp", kDeEsserKeyListen, 1.0);
    const WavAudio dry = renderDeEssedA3("Lead dry.mvcp");
    const WavAudio deEssed = renderDeEssedA3(kDeEssedLeadPreset);
    const WavAudio listen = renderDeEssedA3("Lead listen.mvcp");
    ASSERT_EQ(deEssed.channels.size(), 2u) << lastErr;

    const double dryBody = deEsserBandDb(dry, 20.0, kDeEsserBodyToHz);
    const double dryTop = deEsserBandDb(dry, kDeEsserSibilanceFromHz, kDeEsserSibilanceToHz);
    EXPECT_GT(noteLevelDb(leftOf(deEssed), kDeEsserSettledFromSeconds, kDeEsserSettledToSeconds), kDeEsserAudibleDb);
    EXPECT_NEAR(deEsserBandDb(deEssed, 20.0, kDeEsserBodyToHz), dryBody, kDeEsserBodyToleranceDb);
    EXPECT_GE(dryTop - deEsserBandDb(deEssed, kDeEsserSibilanceFromHz, kDeEsserSibilanceToHz), kDeEsserMinReductionDb) << "dry body " << dryBody << " top " << dryTop;
    EXPECT_GE(dryBody - deEsserBandDb(listen, 20.0, kDeEsserBodyToHz), kDeEsserMinListenCutDb);
    EXPECT_GT(deEsserBandDb(listen, kDeEsserSibilanceFromHz, kDeEsserSibilanceToHz), dryTop - 2.0 * kDeEsserMinListenCutDb);
}

} // namespace Felu::Test

#endif
