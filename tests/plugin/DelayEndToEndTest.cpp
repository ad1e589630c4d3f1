// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content whose initial preset runs the stereo delay in the instrument's effects, or the
// tape delay of a layer and the library's ping-pong delay after it ("Tape Echoes", with variants
// that hear each alone, the multi-tap and filter-tap delays in the tape's place and the plimsy
// delay in the ping-pong delay's).

#include "tests/support/FactoryContentCopy.h"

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

constexpr double kDelayRate = 48000.0;
constexpr const char* kDelayPreset = "Echo Delay.mvcp";
// The delay's default time, heard one sample after its target.
constexpr double kEchoMs = 250.5;
// Room for a synced echo beyond the delay's default longest time of 500 ms.
constexpr double kSyncedMaxDelayMs = 2000.0;
// Envelope smoothing: a one-pole follower of about this many samples.
constexpr double kEnvelopeSamples = 48.0;

// "Tape Echoes": the layer's tape delay and the instrument's ping-pong delay; a wrapped
// module's own parameters follow the adapter's first five engine parameters.
constexpr const char* kTapeEchoesPreset = "Tape Echoes.mvcp";
constexpr std::size_t kTapeEchoesFirstOwn = 5;
constexpr std::size_t kTapeEchoesTapeMix = kTapeEchoesFirstOwn + 12;
constexpr std::size_t kTapeEchoesFinalTime = kTapeEchoesFirstOwn + 0;
constexpr std::size_t kTapeEchoesFinalSync = kTapeEchoesFirstOwn + 1;
constexpr std::size_t kTapeEchoesFinalFeedback = kTapeEchoesFirstOwn + 3;
constexpr std::size_t kTapeEchoesFinalMix = kTapeEchoesFirstOwn + 9;
constexpr std::size_t kTapeEchoesMultiTapSync = kTapeEchoesFirstOwn + 0;
constexpr std::size_t kTapeEchoesMultiTapDelay = kTapeEchoesFirstOwn + 1;
constexpr std::size_t kTapeEchoesMultiTapMix = kTapeEchoesFirstOwn + 7;
constexpr std::size_t kTapeEchoesPlimsySync = kTapeEchoesFirstOwn + 1;
constexpr std::size_t kTapeEchoesPlimsyTime = kTapeEchoesFirstOwn + 2;
constexpr std::size_t kTapeEchoesPlimsyFeedback = kTapeEchoesFirstOwn + 3;
constexpr std::size_t kTapeEchoesPlimsyMix = kTapeEchoesFirstOwn + 6;
constexpr std::size_t kTapeEchoesFilterTapSync = kTapeEchoesFirstOwn + 0;
constexpr std::size_t kTapeEchoesFilterTapDelay = kTapeEchoesFirstOwn + 1;
constexpr std::size_t kTapeEchoesFilterTapFeedback = kTapeEchoesFirstOwn + 2;
constexpr std::size_t kTapeEchoesFilterTapMix = kTapeEchoesFirstOwn + 13;
constexpr std::size_t kTapeEchoesFilterTapFirstFilter = kTapeEchoesFirstOwn + 19;
constexpr double kTapeEchoesFilterTapTwoSeconds = 0.841824; // 0.05 × 80^v s = 2 s
constexpr double kTapeEchoesPlimsyHalfSecond = 0.203929; // 1 + 11999 v² = 500 ms
constexpr double kTapeEchoesFinalFreeTime = 0.35324; // 500 ms stored, 250 ms heard
// The variants' note (A4, 50 ms) starts once the delays' lines have faded in after the start.
constexpr const char* kTapeEchoesPhrase = "69:0.1:0.05";

class DelayEndToEnd : public FactoryContentCopy {
protected:
    // A4 for 0.05 s at 48 kHz from the initial preset `name`, `seconds` long; the left channel.
    std::vector<float> renderNote(const std::string& name, double seconds)
    {
        const WavAudio audio = renderFrom(name, noteArgs("69", "0.05", "48000", std::to_string(seconds)), "note.wav");
        if (audio.channels.empty())
            return {};
        for (const auto& channel : audio.channels)
            for (float sample : channel)
                EXPECT_TRUE(std::isfinite(sample));
        return audio.channels[0];
    }

    static double peakBetween(const std::vector<float>& signal, double fromSeconds, double toSeconds)
    {
        const auto from = static_cast<std::size_t>(fromSeconds * kDelayRate);
        const auto to = std::min(signal.size(), static_cast<std::size_t>(toSeconds * kDelayRate));
        double peak = 0.0;
        for (std::size_t i = from; i < to; ++i)
            peak = std::max(peak, static_cast<double>(std::fabs(signal[i])));
        return peak;
    }

    // The rectified signal through a one-pole follower.
    static std::vector<double> envelope(const std::vector<float>& signal)
    {
        std::vector<double> out(signal.size());
        const double coefficient = std::exp(-1.0 / kEnvelopeSamples);
        double state = 0.0;
        for (std::size_t i = 0; i < signal.size(); ++i) {
            state = std::fabs(signal[i]) + coefficient * (state - std::fabs(signal[i]));
            out[i] = state;
        }
        return out;
    }

    // "Echo Delay" with only its stereo delay, fully wet, one echo fed back at -0.49, both times
    // at `time` and tempo sync as given; a synced delay may reach 2 s. Written as `name`.
    void writeWetVariant(const std::string& name, float time, bool tempoSync)
    {
        picojson::value wet = readPreset(kDelayPreset);
        auto& object = wet.get<picojson::object>();
        auto& fx = object["fxs"].get<picojson::array>();
        fx.erase(std::remove_if(fx.begin(), fx.end(),
                                [](const picojson::value& module) { return module.get("path").to_str() != "@Delay"; }),
                 fx.end());
        ASSERT_EQ(fx.size(), 1u);
        auto& delay = fx[0].get<picojson::object>();
        delay["parameters"] = picojson::value(picojson::array { picojson::value("-"),
                                                                picojson::value(tempoSync ? 1.0 : 0.0),
                                                                picojson::value("-"), picojson::value(1.0),
                                                                picojson::value("-"), picojson::value(time),
                                                                picojson::value(time) });
        picojson::object settings;
        settings["feedbackMode"] = picojson::value(std::int64_t { 1 });
        settings["hasFilter"] = picojson::value(false);
        if (tempoSync)
            settings["maxDelayTime"] = picojson::value(kSyncedMaxDelayMs);
        delay["pluginSettings"] = picojson::value(settings);
        writePreset(name, wet);
    }

    // A4 for 0.05 s from the initial preset `name` with further host options; the left channel.
    std::vector<float> renderNoteWith(const std::string& name, double seconds, const std::vector<std::string>& extra)
    {
        std::vector<std::string> args = noteArgs("69", "0.05", "48000", std::to_string(seconds));
        args.insert(args.end(), extra.begin(), extra.end());
        const WavAudio audio = renderFrom(name, args, "note.wav");
        return audio.channels.empty() ? std::vector<float>() : audio.channels[0];
    }

    // "Tape Echoes" with the layer's effect only as `layerKind` with `layerSettings` (none when
    // null) and the instrument's effect only as `finalKind` with `finalSettings` (none when
    // empty). Written as `name`.
    void writeTapeEchoesVariant(const std::string& name, const char* layerKind,
                                const std::vector<std::pair<std::size_t, double>>& layerSettings,
                                const std::vector<std::pair<std::size_t, double>>& finalSettings,
                                const char* finalKind = "@Z5FinalDelay")
    {
        picojson::value preset = readPreset(kTapeEchoesPreset);
        picojson::object& layer = layerOf(preset);
        picojson::object& instrument = preset.get<picojson::object>();
        ASSERT_EQ(layer["fxs"].get<picojson::array>().size(), 1u);
        ASSERT_EQ(instrument["fxs"].get<picojson::array>().size(), 1u);
        picojson::object& tape = layer["fxs"].get<picojson::array>()[0].get<picojson::object>();
        picojson::object& ping = instrument["fxs"].get<picojson::array>()[0].get<picojson::object>();
        ASSERT_EQ(tape["path"].to_str(), "@Z5TapeDelay");
        ASSERT_EQ(ping["path"].to_str(), "@Z5FinalDelay");
        if (layerKind == nullptr) {
            layer.erase("fxs");
        } else {
            tape["path"] = picojson::value(layerKind);
            tape["parameters"] = picojson::value(picojson::array());
            for (const auto& [index, value] : layerSettings)
                setModuleParameter(tape, index, value);
        }
        if (finalSettings.empty()) {
            instrument.erase("fxs");
        } else {
            ping["path"] = picojson::value(finalKind);
            ping["parameters"] = picojson::value(picojson::array());
            for (const auto& [index, value] : finalSettings)
                setModuleParameter(ping, index, value);
        }
        writePreset(name, preset);
    }

    // The variants' note from the initial preset `name`, one second long, with further host options.
    std::vector<float> renderTapeEchoesPhrase(const std::string& name, const std::vector<std::string>& extra)
    {
        std::vector<std::string> args { "--phrase", kTapeEchoesPhrase, "--rate", "48000", "--length", "1" };
        args.insert(args.end(), extra.begin(), extra.end());
        const WavAudio audio = renderFrom(name, args, "phrase.wav");
        return audio.channels.empty() ? std::vector<float>() : audio.channels[0];
    }

    // First sample where the signal's magnitude reaches `share` of its peak.
    static std::size_t onsetOf(const std::vector<float>& signal, double share)
    {
        const double threshold = share * peakBetween(signal, 0.0, static_cast<double>(signal.size()) / kDelayRate);
        for (std::size_t i = 0; i < signal.size(); ++i)
            if (std::fabs(signal[i]) >= threshold)
                return i;
        return signal.size();
    }
};

} // namespace

TEST_F(DelayEndToEnd, TheEchoPresetRingsOnAfterTheNoteAndItsLayerAloneDoesNot)
{
    const std::vector<float> echo = renderNote(kDelayPreset, 2.0);
    picojson::value dry = readPreset(kDelayPreset);
    dry.get<picojson::object>().erase("fxs");
    writePreset("Dry.mvcp", dry);
    const std::vector<float> plain = renderNote("Dry.mvcp", 2.0);
    ASSERT_FALSE(echo.empty());
    ASSERT_FALSE(plain.empty());
    // Echoes at 250.5, 501 and 751.5 ms, well after the note and its release.
    EXPECT_GT(peakBetween(echo, 0.6, 1.0), 1e-3);
    EXPECT_LT(peakBetween(plain, 0.6, 1.0), 1e-5);
    EXPECT_GT(peakBetween(plain, 0.0, 0.05), 1e-2);
}

TEST_F(DelayEndToEnd, AFullyWetDelayHearsTheNote250MillisecondsLaterAndFeedsBackAtMinus049)
{
    writeWetVariant("Wet.mvcp", 0.5f, false);
    picojson::value dry = readPreset(kDelayPreset);
    dry.get<picojson::object>().erase("fxs");
    writePreset("Dry.mvcp", dry);

    const std::vector<float> echoes = renderNote("Wet.mvcp", 4.0);
    const std::vector<float> note = renderNote("Dry.mvcp", 4.0);
    ASSERT_GT(echoes.size(), static_cast<std::size_t>(kDelayRate));
    ASSERT_GT(note.size(), static_cast<std::size_t>(kDelayRate));
    EXPECT_LT(peakBetween(echoes, 0.0, 0.2), 1e-6) << "fully wet: nothing before the first echo";

    // The envelope of the echoes peaks one delay after the note's envelope does.
    const std::vector<double> noteEnvelope = envelope(note);
    const std::vector<double> echoEnvelope = envelope(echoes);
    const auto notePeak = static_cast<std::size_t>(
        std::max_element(noteEnvelope.begin(), noteEnvelope.end()) - noteEnvelope.begin());
    const auto echoPeak = static_cast<std::size_t>(
        std::max_element(echoEnvelope.begin(), echoEnvelope.end()) - echoEnvelope.begin());
    const double onsetMs = static_cast<double>(onsetOf(note, 0.01)) * 1000.0 / kDelayRate;
    const double echoOnsetMs = static_cast<double>(onsetOf(echoes, 0.01)) * 1000.0 / kDelayRate;
    EXPECT_NEAR(static_cast<double>(echoPeak) * 1000.0 / kDelayRate - onsetMs, kEchoMs + (static_cast<double>(notePeak) * 1000.0 / kDelayRate - onsetMs), 1.0);
    EXPECT_NEAR(echoOnsetMs - onsetMs, kEchoMs, 1.0);

    // The second echo is the first one fed back once: -0.49 of it.
    const double first = peakBetween(echoes, kEchoMs / 1000.0 - 0.01, 2.0 * kEchoMs / 1000.0 - 0.01);
    const double second = peakBetween(echoes, 2.0 * kEchoMs / 1000.0 - 0.01, 3.0 * kEchoMs / 1000.0 - 0.01);
    ASSERT_GT(first, 1e-3);
    EXPECT_NEAR(second / first, 0.49, 0.05);
}

TEST_F(DelayEndToEnd, ASyncedEchoFollowsTheHostTempoAndABadHostTempoIsIgnored)
{
    // One beat among the default divisions (26 enabled, "1" the 14th from the longest).
    constexpr float kOneBeat = 0.48f;
    writeWetVariant("Synced.mvcp", kOneBeat, true);
    picojson::value dry = readPreset(kDelayPreset);
    dry.get<picojson::object>().erase("fxs");
    writePreset("Dry.mvcp", dry);
    const std::vector<float> note = renderNoteWith("Dry.mvcp", 2.0, {});
    ASSERT_GT(note.size(), static_cast<std::size_t>(kDelayRate));
    const double onsetMs = static_cast<double>(onsetOf(note, 0.01)) * 1000.0 / kDelayRate;

    struct Case {
        std::vector<std::string> options;
        double echoMs;
    };
    const Case cases[] = {
        { { "--tempo", "90", "--transport", "play" }, 60000.0 / 90.0 },
        { {}, 500.0 },
        { { "--tempo", "0" }, 500.0 },
        { { "--tempo", "nan" }, 500.0 },
    };
    for (const Case& c : cases) {
        const std::string label = c.options.empty() ? "no time options" : c.options.front() + " " + c.options[1];
        const std::vector<float> echoes = renderNoteWith("Synced.mvcp", 2.0, c.options);
        ASSERT_EQ(echoes.size(), static_cast<std::size_t>(2.0 * kDelayRate)) << label << ": rendered to the end";
        for (float sample : echoes)
            ASSERT_TRUE(std::isfinite(sample)) << label;
        const double echoOnsetMs = static_cast<double>(onsetOf(echoes, 0.01)) * 1000.0 / kDelayRate;
        EXPECT_NEAR(echoOnsetMs - onsetMs, c.echoMs, 1.0) << label;
    }
}

TEST_F(DelayEndToEnd, TapeEchoesRepeatLongAfterTheNoteAndEachOfItsDelaysEchoesOnTime)
{
    const std::vector<float> echoes = renderNote(kTapeEchoesPreset, 4.0);
    ASSERT_EQ(echoes.size(), static_cast<std::size_t>(4.0 * kDelayRate));
    EXPECT_GT(peakBetween(echoes, 1.05, 4.0), 1e-3) << "repeats a second after the note ends";

    writeTapeEchoesVariant("Tape dry.mvcp", nullptr, {}, {});
    const std::vector<float> note = renderTapeEchoesPhrase("Tape dry.mvcp", {});
    ASSERT_GT(note.size(), static_cast<std::size_t>(0.5 * kDelayRate));
    const double onsetMs = static_cast<double>(onsetOf(note, 0.01)) * 1000.0 / kDelayRate;
    EXPECT_LT(peakBetween(note, 0.6, 1.0), 1e-5) << "the dry note has ended";

    struct TapeEchoesCase {
        const char* name;
        const char* layerKind;
        std::vector<std::pair<std::size_t, double>> layerSettings;
        std::vector<std::pair<std::size_t, double>> finalSettings;
        std::vector<std::string> options;
        double echoMs;
        double toleranceMs;
        const char* finalKind = "@Z5FinalDelay";
    };
    const TapeEchoesCase cases[] = {
        { "Ping free.mvcp", nullptr, {},
          { { kTapeEchoesFinalSync, 0.0 }, { kTapeEchoesFinalTime, kTapeEchoesFinalFreeTime },
            { kTapeEchoesFinalFeedback, 0.0 }, { kTapeEchoesFinalMix, 1.0 } },
          {}, 250.0, 1.0 },
        { "Tape alone.mvcp", "@Z5TapeDelay", { { kTapeEchoesTapeMix, 1.0 } }, {}, {}, 251.0, 3.0 },
        // The multi-tap delay in the tape's place: free, 1 s master time, its first tap at 25 %.
        { "Multi-tap.mvcp", "@Z5MultiTapDelay",
          { { kTapeEchoesMultiTapSync, 0.0 }, { kTapeEchoesMultiTapDelay, 0.5 }, { kTapeEchoesMultiTapMix, 1.0 } },
          {}, {}, 250.0, 1.0 },
        // The filter-tap delay in the tape's place: free, 2 s master delay, its first tap (at
        // 12.5 %, unfiltered, hard left) heard at 250 ms.
        { "Filter-tap.mvcp", "@Z5FilterTapDelay",
          { { kTapeEchoesFilterTapSync, 0.0 }, { kTapeEchoesFilterTapDelay, kTapeEchoesFilterTapTwoSeconds },
            { kTapeEchoesFilterTapFeedback, 0.0 }, { kTapeEchoesFilterTapMix, 1.0 },
            { kTapeEchoesFilterTapFirstFilter, 0.0 } },
          {}, {}, 250.0, 1.0 },
        // "1/8D" is three quarters of a beat: 450 ms at 100 BPM, not the 375 ms of 120.
        { "Ping synced.mvcp", nullptr, {},
          { { kTapeEchoesFinalSync, 1.0 }, { kTapeEchoesFinalFeedback, 0.0 }, { kTapeEchoesFinalMix, 1.0 } },
          { "--tempo", "100", "--transport", "play" }, 450.0, 1.0 },
        // The plimsy delay in the ping-pong delay's place: free T of 500 ms, heard on the left at T.
        { "Plimsy.mvcp", nullptr, {},
          { { kTapeEchoesPlimsySync, 0.0 }, { kTapeEchoesPlimsyTime, kTapeEchoesPlimsyHalfSecond },
            { kTapeEchoesPlimsyFeedback, 0.0 }, { kTapeEchoesPlimsyMix, 1.0 } },
          {}, 500.0, 1.0, "@Z5PlimsyDelay" },
    };
    for (const TapeEchoesCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeTapeEchoesVariant(c.name, c.layerKind, c.layerSettings, c.finalSettings, c.finalKind);
        const std::vector<float> wet = renderTapeEchoesPhrase(c.name, c.options);
        ASSERT_EQ(wet.size(), note.size());
        for (float sample : wet)
            ASSERT_TRUE(std::isfinite(sample));
        // The note beats, so its envelope has several near-equal peaks: the onsets are compared.
        const double delayMs = static_cast<double>(onsetOf(wet, 0.01)) * 1000.0 / kDelayRate - onsetMs;
        std::printf("%s: echo %.2f ms after the note\n", c.name, delayMs);
        EXPECT_NEAR(delayMs, c.echoMs, c.toleranceMs);
        // Fully wet: nothing above -60 dBFS until shortly before the echo.
        EXPECT_LT(peakBetween(wet, 0.0, (onsetMs + c.echoMs - 10.0) / 1000.0), 1e-3);
    }
}

} // namespace Felu::Test

#endif
