/*
 * Checks an exponential glide that moves a voice's output towards its "Amount" once per control
 * tick. The "Time" value and the settings' time range give a duration, the duration gives a factor
 * per tick, and each tick multiplies the remaining distance by that factor until the rest is small
 * enough to snap. Most tests set a value on the voice, run ticks by hand and read the output, so a
 * new target shows only after a tick. When both ends of the time range are equal, the module keeps
 * one cached factor that the voices use.
 */
#include "engine/modules/modulators/VorSmoother.h"

#include "tests/engine/modules/modulators/EnvelopeRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Felu::Test;
using Vor::VorSmoother;

namespace {

class VorSmootherTest : public ::testing::Test {
protected:
    RatedInstrument rig { 44100.0f };

    ModuleHandle<VorSmoother> globalSmoother() { return makeModulator<VorSmoother>(rig, VorPlugin::kGlobalLevel); }

    // The "Time" value whose glide lasts `milliseconds` with the default range.
    static float timeValueFor(float milliseconds) { return std::cbrt((milliseconds - 1.0f) / 999.0f); }

    // Control ticks per second of `module`.
    static double ticksPerSecond(VorSmoother& module)
    {
        // The inverse of the control period is in ticks per sample, so 44100 Hz with 128-sample
        // ticks gives about 344.5 ticks per second.
        return double(module.getSampleRate()) * double(module.getControlPeriodInverse());
    }
};

} // namespace

TEST_F(VorSmootherTest, NamesDefaultsAndTimeDisplays)
{
    auto module = globalSmoother();
    EXPECT_EQ(module->getNumParameters(), 9);
    EXPECT_EQ(module->getParameterName(VorSmoother::kTime), "Time");
    EXPECT_EQ(module->getParameterName(VorSmoother::kAmount), "Amount");
    EXPECT_EQ(module->getParameterDefault(VorSmoother::kTime), 0.5f);
    EXPECT_EQ(module->getParameterDefault(VorSmoother::kAmount), 0.0f);

    struct Case {
        float value;
        const char* text;
    };
    // The middle of the range is 1 + 999 × 0.125 = 125.875 ms, shown rounded to a whole number,
    // and 1000 ms already switches to seconds.
    const Case cases[] = { { 0.0f, "1.0 ms" }, { 0.5f, "126 ms" }, { 1.0f, "1.00 s" } };
    for (const auto& c : cases)
        EXPECT_EQ(module->getParameterDisplay(VorSmoother::kTime, c.value), c.text) << c.value;
    EXPECT_FLOAT_EQ(module->timeOf(0.5f), 125.875f);

    module->setBipolarMode(1);
    for (int index = 0; index < VorSmoother::kNumParameters; ++index)
        EXPECT_FALSE(module->isParameterBipolar(index)) << index;
}

TEST_F(VorSmootherTest, AJumpGlidesByTheCoefficientAndSnapsOnceTheRestIsSmall)
{
    auto module = globalSmoother();
    auto* voice = firstVoice<VorSmoother::Voice>(*module);
    ASSERT_NE(voice, nullptr);
    voice->setModulationValue(VorSmoother::kTime, timeValueFor(100.0f));
    // 0.1 s holds about 34.45 ticks, so the factor is exp(−6.2832 / 34.45) = exp(−0.1824), about
    // 0.833.
    const double expectedCoefficient = std::exp(-2.0 * M_PI / (0.1 * ticksPerSecond(*module)));
    EXPECT_NEAR(voice->getCoefficient(), expectedCoefficient, 1e-6);
    EXPECT_NEAR(voice->getCoefficient(), 0.8333, 5e-4) << "100 ms at 44.1 kHz and 128-sample ticks";

    voice->setModulationValue(VorSmoother::kAmount, 1.0f);
    double reference = 0.0;
    int tick = 0;
    bool snapped = false;
    // The rest of the jump after n ticks is 0.833^n, which falls below 0.002 at the 35th tick. The
    // limit of 200 only stops the loop if the voice never settles.
    for (; tick < 200 && !snapped; ++tick) {
        voice->processControlRate();
        reference = (reference - 1.0) * voice->getCoefficient() + 1.0;
        ASSERT_NEAR(voice->getOutputValue(0), reference, 1e-5) << tick;
        snapped = voice->isSettled();
    }
    ASSERT_TRUE(snapped);
    EXPECT_LT(1.0 - reference, 0.002) << "snaps only once the rest is under 0.2 % of the jump";
    // Dividing by the factor undoes the last tick. This pins the snap to the first tick below the
    // threshold, so that neither an early nor a late snap passes.
    EXPECT_GE((1.0 - reference) / voice->getCoefficient(), 0.002) << "the tick before still had more left";
    voice->processControlRate();
    EXPECT_EQ(voice->getOutputValue(0), 1.0f) << "one tick after the snap the output is the target";
}

TEST_F(VorSmootherTest, AnAmountEqualToTheCurrentValueSettlesAtOnce)
{
    auto module = globalSmoother();
    auto* voice = firstVoice<VorSmoother::Voice>(*module);
    voice->setModulationValue(VorSmoother::kAmount, 0.0f);
    EXPECT_TRUE(voice->isSettled());
    voice->setModulationValue(VorSmoother::kAmount, 0.7f);
    EXPECT_FALSE(voice->isSettled());
    voice->processControlRate();
    // The target is 0 again, as at the start, but the tick in between moved the output part of the
    // way to 0.7. Being settled therefore depends on the current value and not on the previous
    // target.
    voice->setModulationValue(VorSmoother::kAmount, 0.0f);
    EXPECT_FALSE(voice->isSettled()) << "current has moved on from 0";
}

TEST_F(VorSmootherTest, EqualTimesUseTheCachedCoefficientAndAZeroTimeJumps)
{
    auto module = globalSmoother();
    auto* voice = firstVoice<VorSmoother::Voice>(*module);
    ASSERT_TRUE(module->getSmootherSettings().setState(std::string(R"({"minDelayTime": 50.0, "maxDelayTime": 50.0})")));
    // With both ends at 50 ms the "Time" value no longer matters, so one factor, about 0.694,
    // serves every voice. The loop below demands exact equality because the voice has to take the
    // cached number and not compute its own.
    const float cached = module->getCachedCoefficient();
    EXPECT_NEAR(cached, std::exp(-2.0 * M_PI / (0.05 * ticksPerSecond(*module))), 1e-6);
    for (float time : { 0.0f, 0.3f, 1.0f }) {
        voice->setModulationValue(VorSmoother::kTime, time);
        EXPECT_EQ(voice->getCoefficient(), cached) << time;
    }

    // Only the minimum is given, so the maximum returns to its default and the times differ again.
    // "Time" at 0 now means 0 ms, and a factor of 0 leaves nothing of the old value: (0 − 0.8) × 0
    // + 0.8 = 0.8.
    ASSERT_TRUE(module->getSmootherSettings().setState(std::string(R"({"minDelayTime": 0.0})")));
    voice->setModulationValue(VorSmoother::kTime, 0.0f);
    EXPECT_EQ(voice->getCoefficient(), 0.0f);
    voice->setModulationValue(VorSmoother::kAmount, 0.8f);
    voice->processControlRate();
    EXPECT_EQ(voice->getOutputValue(0), 0.8f) << "no time: the output jumps at the next tick";
}

TEST_F(VorSmootherTest, NegativeTimesReadAsZeroSoTheGlideNeverDiverges)
{
    auto module = globalSmoother();
    auto* voice = firstVoice<VorSmoother::Voice>(*module);
    // A negative time would turn the exponent positive and the factor greater than 1, so each tick
    // would move the output away from its target. At −20 ms the factor would be about 2.49. Both
    // limits are therefore stored as 0.
    ASSERT_TRUE(
        module->getSmootherSettings().setState(std::string(R"({"minDelayTime": -500.0, "maxDelayTime": -20.0})")));
    EXPECT_EQ(module->getSmootherSettings().minTime, 0.0f);
    EXPECT_EQ(module->getSmootherSettings().maxTime, 0.0f);
    for (float time : { 0.0f, 0.5f, 1.0f }) {
        voice->setModulationValue(VorSmoother::kTime, time);
        EXPECT_GE(voice->getCoefficient(), 0.0f) << time;
        EXPECT_LE(voice->getCoefficient(), 1.0f) << time;
    }
    voice->setModulationValue(VorSmoother::kAmount, 1.0f);
    for (int tick = 0; tick < 1000; ++tick) {
        voice->processControlRate();
        ASSERT_LE(std::fabs(voice->getOutputValue(0)), 1.0f) << tick;
    }
}

TEST_F(VorSmootherTest, TheCachedCoefficientFollowsSettingsAndSampleRateChanges)
{
    auto module = globalSmoother();
    auto* voice = firstVoice<VorSmoother::Voice>(*module);
    EXPECT_EQ(module->getCachedCoefficient(), 0.0f) << "different times: no cached glide";
    ASSERT_TRUE(module->getSmootherSettings().setState(std::string(R"({"minDelayTime": 80.0, "maxDelayTime": 80.0})")));
    const float at44 = module->getCachedCoefficient();
    EXPECT_GT(at44, 0.0f);

    // The plugin and the module both get the new rate, and the module's call has to refresh its
    // cache and the factor already held by the voice, since no "Time" value is sent afterwards.
    rig.plugin->setSampleRate(96000.0f);
    module->setSampleRate(96000.0f);
    const float at96 = module->getCachedCoefficient();
    EXPECT_NEAR(at96, std::exp(-2.0 * M_PI / (0.08 * ticksPerSecond(*module))), 1e-6);
    EXPECT_GT(at96, at44) << "more ticks per second: a slower factor per tick";
    EXPECT_EQ(voice->getCoefficient(), at96) << "the voice re-applies its time with the new cache";

    module->getSmootherSettings().resetToDefaults();
    EXPECT_EQ(module->getCachedCoefficient(), 0.0f);
}

TEST_F(VorSmootherTest, AVoiceStartsAtRestOnItsAmountAndIgnoresNoteOns)
{
    auto module = globalSmoother();
    module->setParameter(VorSmoother::kAmount, 0.4f);
    module->processControlRate();
    auto perVoice = makeModulator<VorSmoother>(rig, VorPlugin::kPerVoiceLevel, "smooth2");
    // The amount is set before the note is played. The new voice has to start on 0.4 already
    // settled, because a glide up from 0 would be heard at each note start.
    perVoice->setParameter(VorSmoother::kAmount, 0.4f);
    auto* voice = playNote<VorSmoother::Voice>(*perVoice, 60);
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE(voice->isSettled());
    EXPECT_EQ(voice->getOutputValue(0), 0.4f);
    voice->processControlRate();
    EXPECT_EQ(voice->getOutputValue(0), 0.4f);

    // A second note-on sent straight to the voice must neither change its note nor restart its
    // output.
    voice->noteOn(0, 72, 20);
    EXPECT_EQ(voice->getNote(), 60);
    EXPECT_EQ(voice->getOutputValue(0), 0.4f);
}

TEST_F(VorSmootherTest, FreezeHoldsTheOutputWhileTheTargetFollows)
{
    auto module = globalSmoother();
    auto* voice = firstVoice<VorSmoother::Voice>(*module);
    voice->setModulationValue(VorSmoother::kTime, 0.0f); // 1 ms: under one tick
    voice->setModulationValue(VorSmoother::kFreezeParameter, 1.0f);
    voice->setModulationValue(VorSmoother::kAmount, 0.9f);
    // One tick lasts about 2.9 ms here, so without the freeze five updates would be ample to reach
    // 0.9. The target set while frozen is kept, and the same number of updates reaches it once the
    // freeze is off.
    for (int tick = 0; tick < 5; ++tick)
        voice->update();
    EXPECT_EQ(voice->getOutputValue(0), 0.0f);
    voice->setModulationValue(VorSmoother::kFreezeParameter, 0.0f);
    for (int tick = 0; tick < 5; ++tick)
        voice->update();
    EXPECT_EQ(voice->getOutputValue(0), 0.9f);
}

TEST_F(VorSmootherTest, SettingsWriteTheirThreeKeysAndReadBackUnchanged)
{
    auto module = globalSmoother();
    auto& settings = module->getSmootherSettings();
    ASSERT_TRUE(settings.setState(
        std::string(R"({"minDelayTime": 2.5, "maxDelayTime": 400.0, "displayFromTarget": true})")));
    picojson::value saved;
    settings.getState(saved);
    EXPECT_EQ(saved.get(VorSmoother::SmootherSettings::kMinTimeKey).get<double>(), 2.5);
    EXPECT_EQ(saved.get(VorSmoother::SmootherSettings::kMaxTimeKey).get<double>(), 400.0);
    EXPECT_TRUE(saved.get(VorSmoother::SmootherSettings::kDisplayFromTargetKey).get<bool>());
    // A value of the wrong type does not make setState() fail. It reads as the default, and so do
    // the two absent keys, so nothing of the state set above remains.
    ASSERT_TRUE(settings.setState(std::string(R"({"maxDelayTime": "long"})")));
    EXPECT_EQ(settings.minTime, 1.0f);
    EXPECT_EQ(settings.maxTime, 1000.0f);
    EXPECT_FALSE(settings.displayFromTarget);
    // With displayFromTarget off, the text has to match the base class. The qualified call
    // bypasses the override to get that text.
    EXPECT_EQ(module->getParameterDisplay(VorSmoother::kAmount, 0.5f),
              module->VorModulator::getParameterDisplay(VorSmoother::kAmount, 0.5f));
}
