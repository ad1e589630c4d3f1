/*
 * Checks an envelope with a delay, an attack, two decays, a sustain and a release, seen through
 * its module, voices, settings and drawn preview. A test usually builds a module on a
 * RatedInstrument, changes parameters or settings, then starts a note and reads the stage lengths,
 * curves and stage from the voice's Fm6Envelope. Lengths are counted in control ticks, and time
 * passes by stepping a voice tick by tick, so results depend on the sample rate given to the
 * instrument and never on the clock.
 */
#include "engine/modules/modulators/envelopes/VorExtendedEnvelope.h"

#include "engine/content/TempoSyncDivisions.h"
#include "framework/ui/EnvelopeSampleProvider.h"
#include "tests/engine/modules/modulators/EnvelopeRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace Felu::Test;
using Vor::VorExtendedEnvelope;
using Envelope = Ysk::Z5M::FM6::Fm6Envelope;

namespace {
namespace VorExtendedEnvelopeTestHelpers {
// With 128 samples per control tick this rate gives 12800 / 128 = 100 ticks per second, so one
// tick lasts 10 ms and stage times in milliseconds turn into small whole tick counts.
constexpr float kHundredTicksRate = 12800.0f;
} // namespace VorExtendedEnvelopeTestHelpers

class VorExtendedEnvelopeTest : public ::testing::Test {
protected:
    ModuleHandle<VorExtendedEnvelope> make(RatedInstrument& on, int level = VorPlugin::kPerVoiceLevel)
    {
        return makeModulator<VorExtendedEnvelope>(on, level);
    }

    // Delay 20, attack 40, each decay 30 and release 30 ms, fixed through the settings.
    static void fixTimes(VorExtendedEnvelope& module)
    {
        // The settings are changed through a reference into the module, so the notes started
        // afterwards pick up the new times.
        auto& s = module.getExtendedSettings();
        s.maxDelayTime = 20.0f;
        // An equal minimum and maximum leave the attack parameter no range to act on, so the stage
        // is 40 ms, or 4 ticks, whatever the parameter holds.
        s.minAttackTime = s.maxAttackTime = 40.0f;
        s.minDecay1Time = s.maxDecay1Time = 30.0f;
        s.minDecay2Time = s.maxDecay2Time = 30.0f;
        s.minReleaseTime = s.maxReleaseTime = 30.0f;
        // The delay is fixed by its maximum alone, so the parameter has to sit at 1 to give the
        // full 20 ms.
        module.setParameter(VorExtendedEnvelope::kDelay, 1.0f);
        // The loop counts on the curve parameters having consecutive indices from attack to
        // release. A curve of 0 makes the stages linear, which the exact step values in the tests
        // need.
        for (int curve = VorExtendedEnvelope::kAttackCurve; curve <= VorExtendedEnvelope::kReleaseCurve; ++curve)
            module.setParameter(curve, 0.0f);
    }

    // As a fixture member the instrument outlives the module handles, which are locals of the test
    // bodies.
    RatedInstrument hundred { VorExtendedEnvelopeTestHelpers::kHundredTicksRate };
};

} // namespace

TEST_F(VorExtendedEnvelopeTest, DefaultStageLengthsAtCdRate)
{
    // The instrument is declared before the module so that it is destroyed after it.
    RatedInstrument cd(44100.0f);
    auto module = make(cd);
    EXPECT_EQ(module->getNumParameters(), 23);
    EXPECT_TRUE(module->canBeLayerEnvelope());
    auto* voice = playNote<VorExtendedEnvelope::Voice>(*module);
    ASSERT_NE(voice, nullptr);
    const Envelope& e = voice->getEnvelope();
    EXPECT_EQ(e.delaySamples, 1);
    // 44100 / 128 is about 344.5 ticks per second, so 646 ticks are about 1.875 s, and the 1076
    // ticks of each decay are about 3.12 s.
    EXPECT_EQ(e.attackSamples, 646);
    EXPECT_EQ(e.decaySamples, 1076);
    EXPECT_EQ(e.decay2Samples, 1076);
    EXPECT_EQ(e.releaseSamples, 8);
    EXPECT_EQ(voice->getSyncFactor(), 1.0f);
}

TEST_F(VorExtendedEnvelopeTest, DisplaysTimescaleModeSyncAndTimes)
{
    auto module = make(hundred);
    struct Case {
        int index;
        float value;
        const char* text;
    };
    // Timescale is geometric around its middle: each half of the parameter's travel is a factor of
    // four, from 25 % over 100 % to 400 %.
    const Case cases[] = {
        { VorExtendedEnvelope::kTimescale, 0.0f, "25 %" },  { VorExtendedEnvelope::kTimescale, 0.5f, "100 %" },
        { VorExtendedEnvelope::kTimescale, 1.0f, "400 %" }, { VorExtendedEnvelope::kMode, 0.0f, "ADSR" },
        { VorExtendedEnvelope::kMode, 0.25f, "Loop" },      { VorExtendedEnvelope::kMode, 1.0f, "One-Shot" },
        { VorExtendedEnvelope::kSync, 0.0f, "OFF" },        { VorExtendedEnvelope::kSync, 0.5f, "1" },
        { VorExtendedEnvelope::kAttack, 0.0f, "0.0 ms" },   { VorExtendedEnvelope::kDecay1Level, 0.75f, "75 %" },
        { VorExtendedEnvelope::kRetrigger, 0.6f, "ON" },    { VorExtendedEnvelope::kLegatoRetrigger, 0.25f, "Note On" },
        // Out-of-range host values show as the nearest end.
        { VorExtendedEnvelope::kTimescale, std::numeric_limits<float>::quiet_NaN(), "25 %" },
        { VorExtendedEnvelope::kTimescale, -std::numeric_limits<float>::infinity(), "25 %" },
        { VorExtendedEnvelope::kTimescale, 20.0f, "400 %" },
        { VorExtendedEnvelope::kTimescale, std::numeric_limits<float>::infinity(), "400 %" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(module->getParameterDisplay(c.index, c.value), c.text) << c.index << " " << c.value;
    // The inverse direction takes display units, milliseconds for the attack and percent for the
    // sustain, and answers with the 0 to 1 parameter value.
    EXPECT_NEAR(module->normalizeParameterValue(VorExtendedEnvelope::kAttack, 1875.25f), 0.5f, 1e-5);
    EXPECT_NEAR(module->normalizeParameterValue(VorExtendedEnvelope::kSustain, 25.0f), 0.25f, 1e-6);
}

TEST_F(VorExtendedEnvelopeTest, TimescaleQuartersAndQuadruplesEveryStage)
{
    RatedInstrument cd(44100.0f);
    auto module = make(cd);
    auto* normal = playNote<VorExtendedEnvelope::Voice>(*module);
    // The length is copied before Timescale changes, so the reference stays that of the 100 %
    // setting.
    const std::int64_t attack = normal->getEnvelope().attackSamples;
    module->setParameter(VorExtendedEnvelope::kTimescale, 0.0f);
    auto* quick = playNote<VorExtendedEnvelope::Voice>(*module, 61);
    module->setParameter(VorExtendedEnvelope::kTimescale, 1.0f);
    auto* slow = playNote<VorExtendedEnvelope::Voice>(*module, 62);
    EXPECT_NEAR(static_cast<double>(quick->getEnvelope().attackSamples), attack / 4.0, 1.0);
    // The reference is already rounded to whole ticks, and multiplying by four multiplies that
    // rounding error as well, hence a tolerance of 4 ticks here against 1 for the quarter.
    EXPECT_NEAR(static_cast<double>(slow->getEnvelope().attackSamples), attack * 4.0, 4.0);
}

TEST_F(VorExtendedEnvelopeTest, RunsTheDelayAndAttackThenStartsTheFirstDecay)
{
    auto module = make(hundred);
    fixTimes(*module);
    auto* voice = playNote<VorExtendedEnvelope::Voice>(*module);
    // The 4-tick linear attack climbs by 1/4 per tick. The ninth tick still reads 1.0, because the
    // first decay begins from the peak.
    expectSequence(stepVoice(*voice, 9), { 0, 0, 0, 0, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f }, "delay and attack");
    EXPECT_EQ(voice->getEnvelope().stage, Envelope::kDecay);
    EXPECT_FLOAT_EQ(voice->getOutputValue(VorExtendedEnvelope::kStageOutput), 0.4f);

    // The curve rule: full curve on 4 ticks and on 1000 ticks.
    module->setParameter(VorExtendedEnvelope::kAttackCurve, 1.0f);
    auto* curved = playNote<VorExtendedEnvelope::Voice>(*module, 61);
    // The same parameter value gives a different coefficient per stage length: 0.75 for 4 ticks
    // here, and 0.975 below for 10000 ms, which is 1000 ticks.
    EXPECT_NEAR(curved->getEnvelope().attackCurve, 0.75f, 1e-6);
    auto& s = module->getExtendedSettings();
    s.minAttackTime = s.maxAttackTime = 10000.0f;
    auto* longer = playNote<VorExtendedEnvelope::Voice>(*module, 62);
    EXPECT_NEAR(longer->getEnvelope().attackCurve, 0.975f, 1e-6);
}

TEST_F(VorExtendedEnvelopeTest, SyncFitsTheFiveStagesIntoTheDivision)
{
    auto module = make(hundred);
    module->setParameter(VorPlugin::kTempoSyncParameter, 1.0f);
    module->setParameter(VorExtendedEnvelope::kSync, 0.5f);
    auto* voice = playNote<VorExtendedEnvelope::Voice>(*module);
    const Envelope& e = voice->getEnvelope();
    const std::int64_t sum = e.delaySamples + e.attackSamples + e.decaySamples + e.decay2Samples + e.releaseSamples;
    // One division lasts half a second here, which is 50 ticks. Each of the five stages is rounded
    // to whole ticks on its own, so the sum may be off by up to one tick per stage.
    EXPECT_NEAR(static_cast<double>(sum), 0.5 * voice->getTicksPerSecond(), 5.0);
    EXPECT_NE(voice->getSyncFactor(), 1.0f);
}

TEST_F(VorExtendedEnvelopeTest, OwnsADivisionListEndingInTheFreeDivisionAndStoresIt)
{
    auto module = make(hundred);
    const TempoSyncDivisionsManager* own = module->getOwnTempoDivisions();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->size(), 27u);
    // The last entry is the free one, recognised by its marker factor and not by a text.
    EXPECT_EQ(own->entries().back().factor, TempoSyncDivisionsManager::kOffMarker);

    picojson::value state;
    module->getState(state);
    ASSERT_TRUE(state.get(VorPlugin::kTimeDivisionsKey).is<picojson::array>());
    EXPECT_EQ(state.get(VorPlugin::kTimeDivisionsKey).get<picojson::array>().size(), 27u);

    // The object is copied before the key is erased. A state without the list must still load and
    // leave the module with a full list of 27 divisions.
    picojson::object stripped = state.get<picojson::object>();
    stripped.erase(VorPlugin::kTimeDivisionsKey);
    ASSERT_TRUE(module->setState(picojson::value(stripped)));
    ASSERT_NE(module->getOwnTempoDivisions(), nullptr);
    EXPECT_EQ(module->getOwnTempoDivisions()->size(), 27u);
}

TEST_F(VorExtendedEnvelopeTest, ModesHoldLoopAndOneShot)
{
    auto module = make(hundred);
    fixTimes(*module);
    auto* voice = playNote<VorExtendedEnvelope::Voice>(*module);
    // Delay, attack and both decays take 2 + 4 + 3 + 3 = 12 ticks, so 20 ticks are enough to reach
    // the sustain.
    stepVoice(*voice, 20);
    EXPECT_EQ(voice->getEnvelope().stage, Envelope::kSustain);
    EXPECT_FLOAT_EQ(voice->getOutput(), 0.5f);
    voice->setParameter(VorExtendedEnvelope::kSustain, 0.8f);
    voice->processControlRate();
    EXPECT_FLOAT_EQ(voice->getOutput(), 0.8f) << "a held sustain follows live changes";
    voice->noteOff(0, 60, 0);
    voice->processControlRate();
    EXPECT_NEAR(voice->getOutput(), 0.8f, 1e-6) << "the release starts from the output";
    voice->processControlRate();
    // The release is linear over 3 ticks and starts from the held 0.8, so one step later two
    // thirds are left, about 0.533.
    EXPECT_NEAR(voice->getOutput(), 0.8f * 2.0f / 3.0f, 1e-5);
    stepVoice(*voice, 5);
    EXPECT_TRUE(voice->isFinished());

    module->setParameter(VorExtendedEnvelope::kMode, 0.5f);
    auto* looped = playNote<VorExtendedEnvelope::Voice>(*module, 61);
    bool restarted = false;
    // Starting from the delay stage keeps the first tick of the loop from counting as a restart.
    std::uint32_t previous = Envelope::kDelay;
    for (int i = 0; i < 60; ++i) {
        looped->processControlRate();
        const std::uint32_t stage = looped->getEnvelope().stage;
        // A restart is seen as a tick that leaves the release stage. One round takes 2 + 4 + 3 + 3
        // + 3 = 15 ticks, so 60 ticks cover several rounds.
        restarted = restarted || (previous == Envelope::kRelease && stage != Envelope::kRelease);
        previous = stage;
    }
    EXPECT_TRUE(restarted);
    EXPECT_FALSE(looped->isFinished()) << "a held loop never finishes";

    module->setParameter(VorExtendedEnvelope::kMode, 1.0f);
    auto* oneShot = playNote<VorExtendedEnvelope::Voice>(*module, 62);
    stepVoice(*oneShot, 3);
    oneShot->noteOff(0, 62, 0);
    EXPECT_EQ(oneShot->getEnvelope().stage, Envelope::kDelay) << "one shot ignores the note-off";
    // The whole run needs about 15 ticks, so 30 more are enough for the voice to finish although
    // its note-off had no effect.
    stepVoice(*oneShot, 30);
    EXPECT_TRUE(oneShot->isFinished());
}

TEST_F(VorExtendedEnvelopeTest, DecayCurvesStayWithTheirStage)
{
    auto module = make(hundred);
    auto* voice = playNote<VorExtendedEnvelope::Voice>(*module);
    const float decay2 = voice->getEnvelope().decay2Curve;
    const std::int64_t firstLength = voice->getEnvelope().decaySamples;
    // The change goes to the running voice. Only the first decay's coefficient may move, so the
    // second one is compared with the value read before.
    voice->setParameterValue(VorExtendedEnvelope::kDecay1Curve, 1.0f);
    const float decay1 = voice->getEnvelope().decayCurve;
    EXPECT_EQ(voice->getEnvelope().decay2Curve, decay2);
    // A new decay time changes the stage length, and the coefficient depends on that length, so it
    // has to be computed again from the stored curve of 1.
    voice->setParameterValue(VorExtendedEnvelope::kDecay1, 0.4f);
    EXPECT_EQ(decay1, Envelope::curveForShape(1.0f, firstLength));
    EXPECT_EQ(voice->getEnvelope().decayCurve,
              Envelope::curveForShape(1.0f, voice->getEnvelope().decaySamples)) << "the full curve stays";
}

TEST_F(VorExtendedEnvelopeTest, GlobalVoiceIdlesUntilRetriggerAndOneShotNoteOffOnlyClearsTheGate)
{
    auto module = make(hundred, VorPlugin::kGlobalLevel);
    fixTimes(*module);
    module->getExtendedSettings().globalTriggeringMode = 3;
    module->setParameter(VorExtendedEnvelope::kMode, 1.0f);
    auto* voice = firstVoice<VorExtendedEnvelope::Voice>(*module);
    ASSERT_NE(voice, nullptr);
    // At global level the voice exists without a note, and it must stay silent while it is stepped
    // until a note-on arrives.
    stepVoice(*voice, 5);
    EXPECT_EQ(voice->getOutput(), 0.0f);
    voice->setParameter(VorExtendedEnvelope::kMode, 1.0f);
    const unsigned char noteOn[3] = { 0x90, 60, 100 };
    const unsigned char noteOff[3] = { 0x80, 60, 0 };
    module->processMidiEvent(noteOn);
    EXPECT_TRUE(voice->getEnvelope().gate);
    module->processMidiEvent(noteOff);
    EXPECT_FALSE(voice->getEnvelope().gate);
    // In one-shot mode the note-off only lowers the gate. The envelope goes on through its stages
    // and is not sent to the release.
    EXPECT_NE(voice->getEnvelope().stage, Envelope::kRelease);
    EXPECT_FALSE(voice->isFinished());
}

TEST_F(VorExtendedEnvelopeTest, PreviewBendsTheAttackAndRunsTheFirstDecayToItsLevel)
{
    auto module = make(hundred);
    module->setParameter(VorExtendedEnvelope::kDelay, 0.0f);
    // 100001 points make the index of a position x between 0 and 1 simply x times 100000, which
    // pointAt relies on.
    auto preview = module->getWaveformProvider(0, 100001, 1.0f);
    auto* envelopePreview = dynamic_cast<Vudarar::EnvelopeSampleProvider*>(preview.get());
    ASSERT_NE(envelopePreview, nullptr);
    const auto& ends = envelopePreview->getSegmentEnds();
    const auto pointAt = [](float x) { return static_cast<std::size_t>(std::lround(x * 100000.0f)); };
    const float midAttack = (ends[0] + ends[1]) * 0.5f;
    // A linear attack would read 0.5 halfway, so 0.8808 shows that the preview bends it.
    EXPECT_NEAR(preview->getSample(pointAt(midAttack)), 0.8808f, 2e-3);
    // One point is added to step past the end of the segment, where the next one begins.
    EXPECT_NEAR(preview->getSample(pointAt(ends[1]) + 1), 1.0f, 2e-3);
    EXPECT_NEAR(preview->getSample(pointAt(ends[2]) + 1), 0.75f, 2e-3) << "the first decay ends at Decay1 Level";

    const std::uint32_t before = module->getWaveformVersion();
    module->setParameter(VorExtendedEnvelope::kReleaseCurve, 0.2f);
    EXPECT_NE(module->getWaveformVersion(), before);
    const std::uint32_t after = module->getWaveformVersion();
    // Timescale stretches all stages by the same factor, so the drawing is expected to keep its
    // version.
    module->setParameter(VorExtendedEnvelope::kTimescale, 0.2f);
    EXPECT_EQ(module->getWaveformVersion(), after);
}

TEST_F(VorExtendedEnvelopeTest, SettingsRoundTripAndAllZeroTimesSyncSafely)
{
    auto module = make(hundred);
    auto& s = module->getExtendedSettings();
    // 1e40 does not fit a float and -3 is no valid time, yet the load succeeds as a whole. The
    // negative time becomes 0.
    ASSERT_TRUE(s.setState(std::string(R"({"maxAttackTime": 1e40, "minReleaseTime": -3})")));
    EXPECT_EQ(s.minReleaseTime, 0.0f);
    picojson::value first;
    s.getState(first);
    EXPECT_EQ(first.get<picojson::object>().size(), 12u);
    VorExtendedEnvelope::ExtendedSettings copy;
    copy.setState(first);
    picojson::value second;
    copy.getState(second);
    EXPECT_EQ(first.serialize(), second.serialize());

    module->setParameter(VorExtendedEnvelope::kAttack, 1.0f);
    auto* huge = playNote<VorExtendedEnvelope::Voice>(*module);
    EXPECT_GE(huge->getEnvelope().attackSamples, 0);
    // However large the time is, the tick count has to stay between 0 and the stage limit.
    EXPECT_LE(huge->getEnvelope().attackSamples, VorExtendedEnvelope::kMaxStageTicks);

    // Resetting first removes the values loaded above. With all times at zero there is no total
    // length to scale, so the factor is expected to be 1 and the increment finite.
    s.resetToDefaults();
    s.maxDelayTime = 0.0f;
    s.minAttackTime = s.maxAttackTime = 0.0f;
    s.minDecay1Time = s.maxDecay1Time = 0.0f;
    s.minDecay2Time = s.maxDecay2Time = 0.0f;
    s.minReleaseTime = s.maxReleaseTime = 0.0f;
    module->setParameter(VorExtendedEnvelope::kSync, 0.5f);
    auto* zero = playNote<VorExtendedEnvelope::Voice>(*module, 61);
    EXPECT_EQ(zero->getSyncFactor(), 1.0f);
    EXPECT_TRUE(std::isfinite(zero->getEnvelope().increment));
}
