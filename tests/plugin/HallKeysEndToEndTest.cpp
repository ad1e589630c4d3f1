// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content whose initial preset plays one Ombra-K layer through the wrapped library room
// reverb and then the library maximizer on the instrument, where the hall outlives the voices
// ("Hall Keys"), and variants written here.

#include "tests/support/FactoryContentCopy.h"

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

constexpr double kHallKeysRate = 48000.0;
constexpr const char* kHallKeysPreset = "Hall Keys.mvcp";
constexpr double kHallKeysNoteSeconds = 0.05;
// A wrapped module's own parameters follow the adapter's first five engine parameters.
constexpr std::size_t kHallKeysFirstIndex = 5;
constexpr std::size_t kReverbMixIndex = kHallKeysFirstIndex + 8;
constexpr std::size_t kMaximizerThresholdIndex = kHallKeysFirstIndex + 0;
constexpr std::size_t kMaximizerCeilingIndex = kHallKeysFirstIndex + 1;
constexpr double kHallKeysTailAudibleDb = -80.0;
constexpr double kTailAbsentDb = -120.0;
constexpr double kLimitedFromSeconds = 0.01;
// Ceiling 0.75 is 0.99 e^(−2.3026 × 0.25), −5.1 dBFS; the reference ceiling 0.25 is −22.4 dBFS.
constexpr double kCeiling = 0.75;
constexpr double kReferenceCeiling = 0.25;
constexpr double kCeilingToleranceDb = 0.1;

double hallKeysCeilingGain(double c)
{
    return 0.99 * std::exp(-2.3026 * (1.0 - c));
}

class HallKeysEndToEnd : public FactoryContentCopy {
protected:
    // Middle C for 0.05 s at 48 kHz, 4 s long, from the initial preset `name`; both channels.
    WavAudio renderHallKeys(const std::string& name)
    {
        return renderFrom(name, noteArgs("60", "0.05", "48000", "4"), "hall.wav");
    }

    static void setHallKeysParameter(picojson::object& module, std::size_t index, double value)
    {
        auto& parameters = module["parameters"].get<picojson::array>();
        while (parameters.size() <= index)
            parameters.emplace_back("-");
        parameters[index] = picojson::value(value);
    }

    // The instrument's effect `path`.
    static picojson::object& hallKeysEffect(picojson::value& preset, const char* path)
    {
        for (picojson::value& module : preset.get<picojson::object>()["fxs"].get<picojson::array>())
            if (module.get("path").to_str() == path)
                return module.get<picojson::object>();
        ADD_FAILURE() << "no " << path;
        static picojson::object none;
        return none;
    }
    static picojson::object& reverbOf(picojson::value& preset) { return hallKeysEffect(preset, "@Z5StereoReverb"); }
    static picojson::object& maximizerOf(picojson::value& preset) { return hallKeysEffect(preset, "@Z5Maximizer"); }

    // The maximizer at +40 dB of drive and Ceiling `c`, written as `name`.
    void writeDrivenVariant(const std::string& name, double c)
    {
        picojson::value preset = readPreset(kHallKeysPreset);
        setHallKeysParameter(maximizerOf(preset), kMaximizerThresholdIndex, 0.0);
        setHallKeysParameter(maximizerOf(preset), kMaximizerCeilingIndex, c);
        writePreset(name, preset);
    }

    static double hallKeysPeakDb(const WavAudio& audio, double fromSeconds, double toSeconds)
    {
        float peak = 0.0f;
        for (const std::vector<float>& x : audio.channels) {
            const auto from = static_cast<std::size_t>(fromSeconds * kHallKeysRate);
            const auto to = std::min(x.size(), static_cast<std::size_t>(toSeconds * kHallKeysRate));
            for (std::size_t i = from; i < to; ++i)
                peak = std::max(peak, std::fabs(x[i]));
        }
        return 20.0 * std::log10(static_cast<double>(peak) + 1e-30);
    }
};

} // namespace

TEST_F(HallKeysEndToEnd, TheHallRingsOnASecondAfterTheNoteAndNotWithoutItsMix)
{
    const WavAudio hall = renderHallKeys(kHallKeysPreset);
    ASSERT_EQ(hall.channels.size(), 2u) << lastErr;
    const double after = kHallKeysNoteSeconds + 1.0;
    EXPECT_GT(hallKeysPeakDb(hall, after, after + 0.5), kHallKeysTailAudibleDb);

    picojson::value dry = readPreset(kHallKeysPreset);
    setHallKeysParameter(reverbOf(dry), kReverbMixIndex, 0.0);
    writePreset("Hall Keys dry.mvcp", dry);
    const WavAudio plain = renderHallKeys("Hall Keys dry.mvcp");
    ASSERT_EQ(plain.channels.size(), 2u) << lastErr;
    EXPECT_GT(hallKeysPeakDb(plain, 0.0, after), kHallKeysTailAudibleDb); // the note itself sounds
    EXPECT_LT(hallKeysPeakDb(plain, after, 4.0), kTailAbsentDb);
}

TEST_F(HallKeysEndToEnd, TheDrivenMaximizerHoldsItsCeiling)
{
    writeDrivenVariant("Hall Keys driven.mvcp", kCeiling);
    writeDrivenVariant("Hall Keys reference.mvcp", kReferenceCeiling);
    const WavAudio driven = renderHallKeys("Hall Keys driven.mvcp");
    const WavAudio reference = renderHallKeys("Hall Keys reference.mvcp");
    ASSERT_EQ(driven.channels.size(), 2u) << lastErr;
    ASSERT_EQ(reference.channels.size(), 2u) << lastErr;
    // The reference's held peak gives the gain the instrument applies after its effects.
    const double afterEffectsDb =
        hallKeysPeakDb(reference, kLimitedFromSeconds, 4.0) - 20.0 * std::log10(hallKeysCeilingGain(kReferenceCeiling));
    const double expectedDb = 20.0 * std::log10(hallKeysCeilingGain(kCeiling)) + afterEffectsDb;
    EXPECT_NEAR(hallKeysPeakDb(driven, kLimitedFromSeconds, 4.0), expectedDb, kCeilingToleranceDb);
}

} // namespace Felu::Test

#endif
