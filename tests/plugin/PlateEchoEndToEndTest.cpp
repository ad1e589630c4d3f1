// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content whose initial preset plays one Ombra-K layer through the wrapped library delay
// and plate reverb on the instrument ("FX - Plate Echo"), and variants of it written here.

#include "tests/support/FactoryContentCopy.h"
#include "tests/support/SignalLevels.h"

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

constexpr double kPlateEchoRate = 48000.0;
constexpr const char* kPlateEchoPreset = "FX - Plate Echo.mvcp";
// A wrapped module's own parameters follow the adapter's first five engine parameters.
constexpr std::size_t kPlateEchoFirstIndex = 5;
constexpr std::size_t kDelaySyncIndex = kPlateEchoFirstIndex + 1;
constexpr std::size_t kDelayTimeIndex = kPlateEchoFirstIndex + 2;
constexpr std::size_t kDelayMixIndex = kPlateEchoFirstIndex + 8;
constexpr std::size_t kPlateMixIndex = kPlateEchoFirstIndex + 13;
constexpr double kOneBeatEntry = 6.0 / 16.0; // "4" of the sync list
constexpr double kEchoToleranceMs = 1.0;
constexpr double kSecondEchoRatio = 0.475; // 0.95 × Feedback 0.5
constexpr double kSecondEchoTolerance = 0.05;
constexpr double kTailAudibleDb = -90.0;
// A sound's onset: its first sample above this level (the note starts from silence).
constexpr double kOnsetLevel = 1e-5;

class PlateEchoEndToEnd : public FactoryContentCopy {
protected:
    // A4 for 0.05 s at 48 kHz, 4 s long, from the initial preset `name`; the left channel.
    std::vector<float> renderPlateEchoNote(const std::string& name, const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args = noteArgs("69", "0.05", "48000", "4");
        args.insert(args.end(), extra.begin(), extra.end());
        return leftOf(renderFrom(name, args, "note.wav"));
    }

    static picojson::object& plateEchoModule(picojson::value& preset, const char* path)
    {
        for (picojson::value& module : preset.get<picojson::object>()["fxs"].get<picojson::array>())
            if (module.get("path").to_str() == path)
                return module.get<picojson::object>();
        ADD_FAILURE() << "no " << path;
        static picojson::object none;
        return none;
    }

    // The preset with the plate's Mix at 0 (echoes only), the delay's Mix at `delayMix` and,
    // when asked, its Sync on at one beat; written as `name`.
    void writeEchoVariant(const std::string& name, double delayMix, bool oneBeat)
    {
        picojson::value preset = readPreset(kPlateEchoPreset);
        setModuleParameter(plateEchoModule(preset, "@Z5DattorroReverb"), kPlateMixIndex, 0.0);
        picojson::object& delay = plateEchoModule(preset, "@Z5Delay");
        setModuleParameter(delay, kDelayMixIndex, delayMix);
        if (oneBeat) {
            setModuleParameter(delay, kDelaySyncIndex, 1.0);
            setModuleParameter(delay, kDelayTimeIndex, kOneBeatEntry);
        }
        writePreset(name, preset);
    }

    static std::size_t plateEchoOnset(const std::vector<float>& x) { return firstSampleAbove(x, kOnsetLevel); }

    static double msBetween(std::size_t a, std::size_t b)
    {
        return (static_cast<double>(b) - static_cast<double>(a)) * 1000.0 / kPlateEchoRate;
    }
};

} // namespace

TEST_F(PlateEchoEndToEnd, ThePlateEchoPresetRingsOnLongAfterTheNote)
{
    const std::vector<float> out = renderPlateEchoNote(kPlateEchoPreset);
    ASSERT_FALSE(out.empty()) << lastErr;
    const auto from = static_cast<std::size_t>(2.05 * kPlateEchoRate);
    const auto to = static_cast<std::size_t>(2.5 * kPlateEchoRate);
    EXPECT_GT(20.0 * std::log10(peakAbs(out, from, to) + 1e-30), kTailAudibleDb);
}

TEST_F(PlateEchoEndToEnd, WithoutThePlateTheEchoesComeEveryQuarterSecondAtTheFeedbackLevel)
{
    writeEchoVariant("Echo dry.mvcp", 0.0, false);
    writeEchoVariant("Echo wet.mvcp", 1.0, false);
    const std::vector<float> dry = renderPlateEchoNote("Echo dry.mvcp");
    const std::vector<float> wet = renderPlateEchoNote("Echo wet.mvcp");
    ASSERT_FALSE(dry.empty() || wet.empty()) << lastErr;
    const std::size_t note = plateEchoOnset(dry);
    const std::size_t echo = plateEchoOnset(wet);
    EXPECT_NEAR(msBetween(note, echo), 250.0, kEchoToleranceMs);
    const auto quarter = static_cast<std::size_t>(0.25 * kPlateEchoRate);
    const double first = peakAbs(wet, echo, echo + quarter - 100);
    const double second = peakAbs(wet, echo + quarter - 100, echo + 2 * quarter - 100);
    ASSERT_GT(first, 0.0);
    EXPECT_NEAR(second / first, kSecondEchoRatio, kSecondEchoTolerance);
}

TEST_F(PlateEchoEndToEnd, ASyncedBeatAtNinetyBeatsPerMinuteEchoesAfterTwoThirdsOfASecond)
{
    writeEchoVariant("Echo dry beat.mvcp", 0.0, true);
    writeEchoVariant("Echo beat.mvcp", 1.0, true);
    const std::vector<std::string> tempo { "--tempo", "90" };
    const std::vector<float> dry = renderPlateEchoNote("Echo dry beat.mvcp", tempo);
    const std::vector<float> wet = renderPlateEchoNote("Echo beat.mvcp", tempo);
    ASSERT_FALSE(dry.empty() || wet.empty()) << lastErr;
    EXPECT_NEAR(msBetween(plateEchoOnset(dry), plateEchoOnset(wet)), 60000.0 / 90.0, kEchoToleranceMs);
}

} // namespace Felu::Test

#endif
