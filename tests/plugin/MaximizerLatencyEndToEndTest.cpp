// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content: the latency the instrument reports is the library maximizer's look-ahead,
// and a render that compensates it lines up with the same sound without the maximizer.

#include "tests/support/FactoryContentCopy.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {
namespace {

constexpr const char* kLatencyInitPreset = "Init.mvcp";
constexpr const char* kLatencyMaximizedPreset = "Init Maximized.mvcp";
constexpr const char* kLatencyHallKeysPreset = "Hall Keys.mvcp";
// A wrapped module's own parameters follow the adapter's first five engine parameters.
constexpr std::size_t kLatencyFirstIndex = 5;
constexpr std::size_t kLatencyThresholdIndex = kLatencyFirstIndex + 0;
constexpr std::size_t kLatencyLookAheadIndex = kLatencyFirstIndex + 2;
// LookAhead 0.5: eight chunks of rate × 0.02 × 0.25 / 8 samples.
constexpr double kLatencyLookAhead = 0.5;
constexpr int kLookAheadAt48k = 240;
constexpr int kLookAheadAt44k = 216;
// The onset: the first sample above this level; two renders line up within kOnsetTolerance samples.
constexpr double kOnsetLevel = 1e-3;
constexpr long kOnsetTolerance = 2;

class MaximizerLatencyEndToEnd : public FactoryContentCopy {
protected:
    // "Init" with the library maximizer on the instrument: no input gain, LookAhead 0.5.
    void writeMaximizedInit()
    {
        picojson::value preset = readPreset(kLatencyInitPreset);
        picojson::object maximizer;
        maximizer["path"] = picojson::value("@Z5Maximizer");
        maximizer["uid"] = picojson::value("max1");
        maximizer["instanceName"] = picojson::value("Maximizer");
        setModuleParameter(maximizer, kLatencyThresholdIndex, 1.0);
        setModuleParameter(maximizer, kLatencyLookAheadIndex, kLatencyLookAhead);
        picojson::array effects { picojson::value(maximizer) };
        preset.get<picojson::object>()["fxs"] = picojson::value(effects);
        preset.get<picojson::object>()["programName"] = picojson::value("Init Maximized");
        writePreset(kLatencyMaximizedPreset, preset);
    }

    // Middle C for 0.5 s in a 1 s render at `rate` from the initial preset `name`, with `extra` options.
    WavAudio renderLatencyNote(const std::string& name, const std::string& rate, const std::vector<std::string>& extra,
                               const std::string& wavName)
    {
        std::vector<std::string> args = noteArgs("60", "0.5", rate, "1");
        args.insert(args.end(), extra.begin(), extra.end());
        return renderFrom(name, args, wavName);
    }

    int reportedLatency() const { return std::atoi(lastRender["latency"].c_str()); }

    static long onsetOf(const WavAudio& audio) { return static_cast<long>(firstSampleAbove(leftOf(audio), kOnsetLevel)); }
};

} // namespace

TEST_F(MaximizerLatencyEndToEnd, TheReportedLatencyIsTheLookAheadAndACompensatedRenderLinesUp)
{
    writeMaximizedInit();
    const WavAudio plain = renderLatencyNote(kLatencyInitPreset, "48000", {}, "plain.wav");
    EXPECT_EQ(reportedLatency(), 0) << lastRender["latency"];
    const WavAudio delayed = renderLatencyNote(kLatencyMaximizedPreset, "48000", {}, "delayed.wav");
    EXPECT_EQ(reportedLatency(), kLookAheadAt48k) << lastRender["latency"];
    EXPECT_EQ(lastRender["compensated"], "0");
    const WavAudio compensated =
        renderLatencyNote(kLatencyMaximizedPreset, "48000", { "--compensate-latency" }, "compensated.wav");
    EXPECT_EQ(reportedLatency(), kLookAheadAt48k) << lastRender["latency"];
    EXPECT_EQ(lastRender["compensated"], "1");

    const long plainOnset = onsetOf(plain);
    ASSERT_LT(plainOnset, static_cast<long>(leftOf(plain).size())) << "the note sounds";
    // Without compensation the note comes the look-ahead late; compensated, it lines up.
    EXPECT_NEAR(onsetOf(delayed) - plainOnset, kLookAheadAt48k, kOnsetTolerance);
    EXPECT_NEAR(onsetOf(compensated), plainOnset, kOnsetTolerance);
    EXPECT_EQ(leftOf(compensated).size(), leftOf(plain).size());
}

TEST_F(MaximizerLatencyEndToEnd, HallKeysReportsItsMaximizersLookAheadAtTheRenderRate)
{
    struct Case { const char* rate; int expected; };
    const Case cases[] = { { "48000", kLookAheadAt48k }, { "44100", kLookAheadAt44k } };
    for (const Case& c : cases) {
        const WavAudio audio = renderLatencyNote(kLatencyHallKeysPreset, c.rate, {}, "hall.wav");
        ASSERT_EQ(audio.channels.size(), 2u) << lastErr;
        EXPECT_EQ(reportedLatency(), c.expected) << c.rate << " Hz";
    }
}

} // namespace Felu::Test

#endif
