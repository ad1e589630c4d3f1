/*
 * Checks an oversampled drive effect: its steady levels, the cases where it must leave the signal
 * alone, its settings and its display curve. The oversample setting selects the type of voice, but
 * running voices keep theirs until the pool is rebuilt, so tests store the setting before they
 * start the rig. Several tests compare blocks bit for bit, which makes any filter history left in
 * a voice visible. The curve and the audio are held to the same levels.
 */
#include "engine/modules/effects/builtin/distortion/RuvazeDriveEffect.h"

#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Felu::Test;
using Vor::RuvazeDriveEffect;

namespace {

class RuvazeDriveEffectTest : public SingletonFixture {
protected:
    // Fetches the voice anew on each call because restarting the pool can replace it with one of
    // another type. The result is null without a lease or an active voice.
    VorPlugin::VorVoice* voice()
    {
        Vudarar::VoiceManagerLease lease(rig.effect.get());
        return lease ? static_cast<VorPlugin::VorVoice*>(lease->getActiveVoice(0)) : nullptr;
    }

    RuvazeDriveEffect& drive() { return *static_cast<RuvazeDriveEffect*>(rig.effect.get()); }

    // Repeatable noise in [-1, 1): the same seed gives the same samples, so a test can compare
    // whole blocks for equality. The seed is printed for the log.
    std::vector<float> noise(std::size_t frames, unsigned seed)
    {
        std::printf("seed %u\n", seed);
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        std::vector<float> out(frames);
        for (float& sample : out)
            sample = value(random);
        return out;
    }

    EffectRig rig { RuvazeDriveEffect::kTag };
};

} // namespace

TEST_F(RuvazeDriveEffectTest, TheFactoryCreatesItWithOneDriveParameter)
{
    ASSERT_NE(dynamic_cast<RuvazeDriveEffect*>(rig.effect.get()), nullptr);
    EXPECT_STREQ(rig.effect->getPluginInfo()->displayName, "Ruvaze Drive");
    ASSERT_EQ(rig.effect->getNumParameters(), 6);
    EXPECT_EQ(rig.effect->getParameterName(5), "Drive");
    EXPECT_EQ(rig.effect->getParameterDefault(5), 0.5f);
}

TEST_F(RuvazeDriveEffectTest, SteadyLevelsFollowTheCurveAtEveryFactor)
{
    struct Case {
        float drive;
        float input;
        float output;
        float tolerance;
    };
    // More drive does not always mean more level: at an input of 0.1 the output rises from 0.2128
    // to 0.3134, but at 1.0 it falls from 0.42499 to 0.40400. The last row shows that the curve is
    // odd.
    const Case cases[] = { { 0.5f, 1.0f, 0.42499f, 3e-5f }, { 0.5f, 0.1f, 0.2128f, 5e-4f },
                           { 1.0f, 0.1f, 0.3134f, 5e-4f },  { 1.0f, 1.0f, 0.40400f, 3e-5f },
                           { 0.5f, -1.0f, -0.42499f, 3e-5f } };
    for (int oversample = 0; oversample <= 3; ++oversample) {
        ASSERT_TRUE(rig.setSettings("{\"oversample\": " + std::to_string(oversample) + "}"));
        rig.start();
        ASSERT_NE(voice(), nullptr);
        for (const auto& c : cases) {
            rig.set(RuvazeDriveEffect::kDrive, c.drive);
            // Only the last of 256 equal samples is compared, which gives the oversampling filters
            // time to settle on the constant.
            const std::vector<float> out = rig.process(std::vector<float>(256, c.input));
            EXPECT_NEAR(out.back(), c.output, c.tolerance) << oversample << " " << c.drive << " " << c.input;
        }
    }
}

TEST_F(RuvazeDriveEffectTest, LowDriveAndDryLeaveTheInputUntouched)
{
    const std::vector<float> input = noise(1024, 60101);
    rig.start();
    // A drive this close to zero must bypass the curve altogether, since the result is compared
    // exactly.
    rig.set(RuvazeDriveEffect::kDrive, 0.0055f);
    EXPECT_EQ(rig.process(input), input);
    rig.set(RuvazeDriveEffect::kDrive, 1.0f);
    rig.set(VorEffect::kDryWetParameter, 0.0f);
    EXPECT_EQ(rig.process(input), input);
}

TEST_F(RuvazeDriveEffectTest, UnknownOversampleValuesPassTheSignalAndRoundTrip)
{
    const std::vector<float> input = noise(512, 60102);
    const char* values[] = { "4", "-1" };
    for (const char* value : values) {
        ASSERT_TRUE(rig.setSettings(std::string("{\"oversample\": ") + value + "}"));
        // The odd value is stored as given and not clamped to the supported range of 0 to 3.
        EXPECT_EQ(rig.settingsState().get("oversample").get<std::int64_t>(), std::stoll(value));
        rig.start();
        // Full drive would clearly change the noise, so an unchanged block shows that the voice
        // passes it through.
        rig.set(RuvazeDriveEffect::kDrive, 1.0f);
        EXPECT_EQ(rig.process(input), input) << value;
        // Takes the pass-through voice through a pool restart, a reset, a rate change and renewed
        // settings, since each must also cope with an oversample value that has no stage.
        rig.effect->restartVoices(true, true);
        rig.effect->forEachVoice([](VorPlugin::VorVoice* v) { v->reset(); });
        rig.effect->forEachVoice([](VorPlugin::VorVoice* v) { v->setSampleRate(EffectRig::kSampleRate); });
        ASSERT_TRUE(rig.setSettings(std::string("{\"oversample\": ") + value + "}"));
        EXPECT_EQ(rig.process(input), input) << value;
        rig.start(VorPlugin::kPerVoiceLevel);
        EXPECT_EQ(rig.process(input), input) << value;
        // The note voice belongs to this round's per-voice start, so it is dropped before the next
        // value starts at the global level.
        rig.noteVoice = nullptr;
    }
}

TEST_F(RuvazeDriveEffectTest, SettingsKeepIntegersAndTakeDefaultsForBadValues)
{
    ASSERT_TRUE(rig.setSettings(R"({"oversample": 2})"));
    picojson::value state = rig.settingsState();
    ASSERT_TRUE(state.get("oversample").is<std::int64_t>());
    EXPECT_EQ(state.get("oversample").get<std::int64_t>(), 2);
    EXPECT_EQ(state.serialize(), R"({"oversample":2})");

    // The stored value was 2, so reading 0 shows that a string is neither converted nor ignored in
    // favour of the old value. The same holds below for a root that is not an object and for 2.5,
    // which is not truncated to 2.
    ASSERT_TRUE(rig.setSettings(R"({"oversample": "3"})"));
    EXPECT_EQ(drive().getOversample(), 0);
    ASSERT_TRUE(rig.setSettings(R"({"oversample": 3})"));
    ASSERT_TRUE(rig.setSettings(R"([1, 2])"));
    EXPECT_EQ(drive().getOversample(), 0);
    ASSERT_TRUE(rig.setSettings(R"({"oversample": 2.5})"));
    EXPECT_EQ(drive().getOversample(), 0);
}

TEST_F(RuvazeDriveEffectTest, FactoryOfTheVoicesChangesOnlyWithANewPool)
{
    rig.start();
    using Plain = RuvazeDriveEffect::Voice<RuvazeDriveEffect::Stage1X>;
    using Eight = RuvazeDriveEffect::Voice<RuvazeDriveEffect::Stage8X>;
    EXPECT_NE(dynamic_cast<Plain*>(voice()), nullptr);
    ASSERT_TRUE(rig.setSettings(R"({"oversample": 3})"));
    // The new factor is already stored here, yet the active voice is still the plain one; only the
    // restart below brings in the eightfold type.
    EXPECT_NE(dynamic_cast<Plain*>(voice()), nullptr);
    rig.effect->restartVoices(false, true);
    ASSERT_NE(dynamic_cast<Eight*>(voice()), nullptr);
    // Vector members need the voice itself to start on a 32-byte boundary.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(voice()) % 32u, 0u);
}

TEST_F(RuvazeDriveEffectTest, StartAndRateChangeClearTheOversamplingState)
{
    ASSERT_TRUE(rig.setSettings(R"({"oversample": 3})"));
    rig.start();
    const std::vector<float> input = noise(64, 60103);
    const std::vector<float> fresh = rig.process(input);
    // Fills the filters with unrelated noise, so the next block can match the first only if that
    // history is cleared. The rate set next is the same one, and it must still clear the state.
    rig.process(noise(512, 60104));
    voice()->setSampleRate(EffectRig::kSampleRate);
    EXPECT_EQ(rig.process(input), fresh);
    rig.process(noise(512, 60105));
    rig.start(VorPlugin::kPerVoiceLevel);
    EXPECT_EQ(rig.process(input), fresh);
}

TEST_F(RuvazeDriveEffectTest, CurveProviderShowsTheCurveAndFollowsModuleEdits)
{
    std::unique_ptr<Vudarar::SampleProvider> empty = drive().getWaveformProvider(0, 0, 1.0f);
    EXPECT_EQ(empty->getNumSamples(), 0u);
    EXPECT_THROW(empty->getSample(0), std::out_of_range);
    EXPECT_EQ(drive().getNumWaveforms(), 1);
    rig.effect->setInstanceName("Drive 1");
    EXPECT_EQ(drive().getName(0), "Drive 1");

    rig.effect->setParameter(RuvazeDriveEffect::kDrive, 0.0f);
    constexpr std::size_t kPoints = 64;
    // At zero drive the curve is the identity. Point i stands for -1 + 2i/64, so the first is -1
    // and the last is 0.96875; the right end itself is not included.
    std::unique_ptr<Vudarar::SampleProvider> curve = drive().getWaveformProvider(0, kPoints, 1.0f);
    ASSERT_EQ(curve->getNumSamples(), kPoints);
    EXPECT_EQ(curve->getSample(0), -1.0f);
    EXPECT_FLOAT_EQ(curve->getSample(kPoints - 1), 1.0f - 2.0f / kPoints);
    EXPECT_THROW(curve->getSample(kPoints), std::out_of_range);

    const std::uint32_t before = drive().getWaveformVersion();
    rig.start(VorPlugin::kPerVoiceLevel);
    // Modulating one voice must not touch the curve, which follows the effect's own parameter.
    // Only the setParameter call below raises the version, by exactly one.
    rig.noteVoice->setModulationValue(RuvazeDriveEffect::kDrive, 1.0f);
    EXPECT_EQ(drive().getWaveformVersion(), before);
    rig.effect->setParameter(RuvazeDriveEffect::kDrive, 1.0f);
    EXPECT_EQ(drive().getWaveformVersion(), before + 1);
    curve->setDataVersion(static_cast<std::int32_t>(drive().getWaveformVersion()));
    // The first point stands for an input of -1, so it must match the steady level for full drive
    // with its sign turned.
    EXPECT_NEAR(curve->getSample(0), -0.40400f, 3e-5f);
}
