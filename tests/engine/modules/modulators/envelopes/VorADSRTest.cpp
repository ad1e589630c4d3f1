/*
 * Checks the envelope mostly by counting control ticks: at the fixture's rate one tick lasts 10
 * ms, so expected values can be written out by hand. A test makes a module, often pins its segment
 * times, gets a voice by playing a note or, at the global level, by taking the voice that already
 * exists, and then steps it. Settings and module parameters are put in place before the note
 * starts; changes meant for a running envelope go to the voice. Global voices are driven by MIDI
 * events or the Retrigger parameter instead of notes.
 */
#include "engine/modules/modulators/envelopes/VorADSR.h"

#include "engine/model/registry/PluginFactories.h"
#include "engine/model/registry/PluginFactory.h"
#include "framework/threading/Executionner.h"
#include "tests/support/SingletonFixture.h"
#include "tests/engine/modules/modulators/EnvelopeRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Felu::Test;
using Vor::VorADSR;

namespace {

// 12.8 kHz with the default control period of 128 samples: 100 ticks per second.
constexpr float kHundredTicksRate = 12800.0f;

// An instrument that reports a chosen number of held keys.
class HeldKeysInstrument : public RatedInstrument {
public:
    explicit HeldKeysInstrument(float rate) : RatedInstrument(rate) {}
    // Tests set the count by hand before they send a note-on, so it has to include the arriving
    // key: 1 means that key is the only one held.
    std::uint32_t getHeldNotes() const override { return held; }
    std::uint32_t held = 0;
};

class VorADSRTest : public SingletonFixture {
protected:
    ModuleHandle<VorADSR> make(int level = VorPlugin::kPerVoiceLevel)
    {
        auto module = makeModulator<VorADSR>(instrument, level);
        // Makes the fixture's instrument the module's owner, so that the key count chosen by a
        // test is the one the module sees.
        module->setOwnerInstrument(&instrument);
        return module;
    }

    // Times fixed through the settings: delay 25, attack 45, hold 0, decay 35, release 45 ms.
    static void fixTimes(VorADSR& module)
    {
        // Where minimum equals maximum, the parameter position cannot change the time. Fractions
        // of a tick are dropped: 25 ms becomes 2 ticks, 45 ms becomes 4 and 35 ms becomes 3. A
        // hold of 0 is skipped.
        auto& s = module.getAdsrSettings();
        s.maxDelayTime = 25.0f;
        s.minAttackTime = s.maxAttackTime = 45.0f;
        s.minHoldTime = s.maxHoldTime = 0.0f;
        s.minDecayTime = s.maxDecayTime = 35.0f;
        s.minReleaseTime = s.maxReleaseTime = 45.0f;
        // The delay is pinned by its maximum alone, so the parameter must sit at 1 to reach the
        // full 25 ms.
        module.setParameter(VorADSR::kDelay, 1.0f);
        module.setParameter(VorADSR::kSustain, 0.5f);
        // A curve of 0 gives straight segments, which is why the expected values move in equal
        // steps.
        module.setParameter(VorADSR::kCurve1, 0.0f);
        module.setParameter(VorADSR::kCurve2, 0.0f);
    }

    // A fixture member, so it outlives the modules held by the test bodies.
    HeldKeysInstrument instrument { kHundredTicksRate };
};

} // namespace

TEST_F(VorADSRTest, IsAPerVoiceEnvelopeWithThreeOutputsCreatedByItsTag)
{
    // Comes first because the creation by tag below depends on the plug-in factory being there.
    ASSERT_NE(Vudarar::Executionner<Vor::PluginFactory>::getInstance(), nullptr);
    {
        ModuleHandle<VorPlugin> created(
            Vudarar::GlobalFactory<VorModulator>::getInstance().create(VorADSR::kTag, &instrument, "made"));
        ASSERT_NE(dynamic_cast<VorADSR*>(created.get()), nullptr);
        EXPECT_STREQ(created->getPluginInfo()->displayName, "Envelope");
    }

    auto module = make();
    EXPECT_EQ(module->getDefaultProcessingLevel(), VorPlugin::kPerVoiceLevel);
    EXPECT_TRUE(module->canBeLayerEnvelope());
    EXPECT_EQ(module->getNumParameters(), 19);
    EXPECT_EQ(module->getParameterName(VorADSR::kLegatoRetrigger), "TrueLegato Retrigger");
    EXPECT_EQ(module->getOutputName(0), "Env");
    EXPECT_EQ(module->getOutputName(1), "Stage");
    EXPECT_EQ(module->getOutputName(2), "Inverted");
    auto* voice = playNote<VorADSR::Voice>(*module);
    ASSERT_NE(voice, nullptr);
    // The outputs are numbered 0 to 2; an index past them reads as 0.
    EXPECT_EQ(voice->getOutputValue(3), 0.0f);

    auto global = make(VorPlugin::kGlobalLevel);
    Vudarar::VoiceManagerLease lease(global.get());
    ASSERT_TRUE(lease);
    // A global module has one voice, and it is active from the start without a note.
    EXPECT_EQ(lease->getPoolSize(), 1u);
    EXPECT_EQ(lease->getNumActiveVoices(), 1u);
}

TEST_F(VorADSRTest, DisplaysTimesPercentSwitchesAndLegatoModes)
{
    auto module = make();
    struct Case {
        int index;
        float value;
        const char* text;
    };
    // Times follow the cube of the position between their limits: attack at 0.1 is 0.25 + 0.001 x
    // 14999.75, about 15.2 ms, and decay at 0.5 is about 0.125 x 25000 = 3125 ms. Attack at 0
    // shows 0.0 ms although its range starts at 0.25 ms. Switches turn on only above 0.5, while
    // the legato mode already changes at 0.25 itself.
    const Case cases[] = {
        { VorADSR::kHold, 0.5f, "1.88 s" },        { VorADSR::kAttack, 0.0f, "0.0 ms" },
        { VorADSR::kAttack, 0.1f, "15.2 ms" },     { VorADSR::kDecay, 0.5f, "3.13 s" },
        { VorADSR::kRelease, 0.5f, "3.13 s" },     { VorADSR::kRelease, 0.25f, "392 ms" },
        { VorADSR::kSustain, 0.5f, "50 %" },       { VorADSR::kRetrigger, 0.5f, "OFF" },
        { VorADSR::kRetrigger, 0.51f, "ON" },      { VorADSR::kOneShot, 0.51f, "ON" },
        { VorADSR::kLooped, 0.5f, "OFF" },         { VorADSR::kLegatoRetrigger, 0.24f, "OFF" },
        { VorADSR::kLegatoRetrigger, 0.25f, "Note On" }, { VorADSR::kLegatoRetrigger, 0.75f, "Note On/Restore" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(module->getParameterDisplay(c.index, c.value), c.text) << c.index << " " << c.value;

    EXPECT_NEAR(module->normalizeParameterValue(VorADSR::kHold, 1875.0f), 0.5f, 1e-6);
    // 0.1 ms lies below the attack minimum of 0.25 ms and is clamped to position 0.
    EXPECT_EQ(module->normalizeParameterValue(VorADSR::kAttack, 0.1f), 0.0f);
    EXPECT_NEAR(module->normalizeParameterValue(VorADSR::kSustain, 50.0f), 0.5f, 1e-6);
    EXPECT_EQ(module->getParameterRange(VorADSR::kAttack), std::make_pair(0.25f, 15000.0f));
    EXPECT_EQ(module->getParameterRange(VorADSR::kDelay), std::make_pair(0.0f, 5000.0f));
}

TEST_F(VorADSRTest, SettingsKeepMissingDefaultsRoundTripAndRefuseImpossibleRanges)
{
    auto module = make();
    auto& settings = module->getAdsrSettings();
    // Both values differ from their defaults, so the round trip below would expose a member that
    // is not carried over.
    ASSERT_TRUE(settings.setState(std::string(R"({"maxAttackTime": 900.5, "globalTriggeringMode": 2})")));
    EXPECT_EQ(settings.maxAttackTime, 900.5f);
    EXPECT_EQ(settings.globalTriggeringMode, 2);
    EXPECT_EQ(settings.maxDecayTime, 25000.0f);
    EXPECT_TRUE(settings.forceZeroDisplay);

    picojson::value first;
    settings.getState(first);
    EXPECT_EQ(first.get<picojson::object>().size(), 13u);
    // The stored type counts as well as the value: the flag has to stay a bool and the mode an
    // integer.
    EXPECT_TRUE(first.get("legacyGlobalTriggeringMode").is<bool>());
    EXPECT_TRUE(first.get("globalTriggeringMode").is<std::int64_t>());
    VorADSR::AdsrSettings copy;
    ASSERT_TRUE(copy.setState(first));
    picojson::value second;
    copy.getState(second);
    EXPECT_EQ(first.serialize(), second.serialize());

    // A negative minimum reads as 0, a maximum below its minimum as the minimum.
    ASSERT_TRUE(settings.setState(std::string(R"({"minDecayTime": -50, "maxDecayTime": -10, "maxReleaseTime": 0.5})")));
    // The minimum is corrected first: -50 becomes 0, and the maximum of -10 is then lifted to that
    // 0. Compared with the raw -50, the -10 would have passed.
    EXPECT_EQ(settings.minDecayTime, 0.0f);
    EXPECT_EQ(settings.maxDecayTime, 0.0f);
    // 0.5 ms is below the default release minimum, which this JSON leaves alone.
    EXPECT_EQ(settings.maxReleaseTime, settings.minReleaseTime);
    auto* voice = playNote<VorADSR::Voice>(*module);
    // A segment may have zero length, which skips it, but a corrected range must not lead to a
    // negative tick count.
    for (int segment = 0; segment < VorADSR::kNumSegments; ++segment)
        EXPECT_GE(voice->getGenerator().lengths[segment], 0) << segment;
}

TEST_F(VorADSRTest, RunsDelayAttackDecayAndSustainThenReleasesToTheEnd)
{
    auto module = make();
    fixTimes(*module);
    auto* voice = playNote<VorADSR::Voice>(*module);
    ASSERT_NE(voice, nullptr);
    std::vector<float> stages;
    std::vector<float> values;
    for (int i = 0; i < 10; ++i) {
        voice->processControlRate();
        values.push_back(voice->getOutputValue(VorADSR::kEnvOutput));
        stages.push_back(voice->getOutputValue(VorADSR::kStageOutput));
    }
    // Two delay ticks stay at 0, four attack ticks climb by 0.25, three decay ticks fall by 0.1667
    // to the sustain of 0.5, and the tenth tick stays there.
    expectSequence(values, { 0, 0, 0.25f, 0.5f, 0.75f, 1, 0.8333f, 0.6667f, 0.5f, 0.5f }, "env");
    // The stage is the segment's index divided by 5, read after the tick, so it already names the
    // segment that comes next: the second value is 0.2 while the envelope is still at 0. The
    // hold's 0.4 does not appear because the hold has no length.
    expectSequence(stages, { 0, 0.2f, 0.2f, 0.2f, 0.2f, 0.6f, 0.6f, 0.6f, 0.8f, 0.8f }, "stage");
    EXPECT_NEAR(voice->getOutputValue(VorADSR::kInvertedOutput), 0.5f, 1e-6);

    voice->noteOff(0, 60, 0);
    // Four release ticks cover the 0.5 in steps of 0.125.
    expectSequence(stepVoice(*voice, 4), { 0.375f, 0.25f, 0.125f, 0.0f }, "release");
    EXPECT_TRUE(voice->isFinished());
    EXPECT_EQ(voice->getOutputValue(VorADSR::kStageOutput), 1.0f);
}

TEST_F(VorADSRTest, DefaultsStartAtTheAttackAndHoldForTheirTickCount)
{
    // Declared before the module that refers to it, so it is destroyed after it.
    HeldKeysInstrument cd(44100.0f);
    auto module = makeModulator<VorADSR>(cd, VorPlugin::kPerVoiceLevel);
    auto* voice = playNote<VorADSR::Voice>(*module);
    EXPECT_EQ(voice->getGenerator().lengths[VorADSR::kDelaySegment], 0);
    // 1.875 s at 44100 / 128 ticks per second is 645.996, cut down to 645 and not rounded up.
    EXPECT_EQ(voice->getGenerator().lengths[VorADSR::kHoldSegment], 645);
    // A delay of zero ticks is passed over when the note starts, before any control tick has run.
    EXPECT_EQ(voice->getGenerator().currentSegment, VorADSR::kAttackSegment);

    // Position 0 means 0.25 ms, less than one tick of about 2.9 ms, so the attack has no length
    // and the first tick already gives the full level.
    module->setParameter(VorADSR::kAttack, 0.0f);
    auto* immediate = playNote<VorADSR::Voice>(*module, 62);
    immediate->processControlRate();
    EXPECT_EQ(immediate->getOutputValue(0), 1.0f);
}

TEST_F(VorADSRTest, RetimingTheRunningDecayKeepsTheTimeSpent)
{
    struct Case {
        float newMs;
        int expectedTicks;
    };
    // The decay starts with 100 ticks, and the 31 steps below leave 30 of them spent, at about
    // 0.85 on the way to 0.5. With 2000 ms the length becomes 200 ticks, so 170 remain. With 200
    // ms the 30 ticks spent already exceed the new 20, yet the decay runs for 16 more ticks and
    // does not break off.
    for (const Case& c : { Case { 2000.0f, 170 }, Case { 200.0f, 16 } }) {
        auto module = make();
        auto& s = module->getAdsrSettings();
        s.minAttackTime = s.maxAttackTime = 0.0f;
        s.minHoldTime = s.maxHoldTime = 0.0f;
        s.minDecayTime = s.maxDecayTime = 1000.0f;
        module->setParameter(VorADSR::kCurve2, 0.0f);
        auto* voice = playNote<VorADSR::Voice>(*module);
        stepVoice(*voice, 31);
        ASSERT_EQ(voice->getGenerator().currentSegment, VorADSR::kDecaySegment);
        const float before = voice->getOutput();
        s.minDecayTime = s.maxDecayTime = c.newMs;
        // The limits are plain fields, so this write after them is the voice's occasion to take
        // the new length. The value 0.5 does not matter while both limits are equal.
        voice->setParameter(VorADSR::kDecay, 0.5f);
        int ticks = 0;
        voice->processControlRate();
        ++ticks;
        // The shorter case takes the larger step: 0.35 spread over 16 ticks is about 0.022, just
        // inside the limit.
        EXPECT_LT(std::fabs(voice->getOutput() - before), 0.025f) << "continues from the current value";
        // The cap ends the loop if the decay is never left, so such a failure shows as a wrong
        // count and not as a hang.
        while (voice->getGenerator().currentSegment == VorADSR::kDecaySegment && ticks < 1000) {
            voice->processControlRate();
            ++ticks;
        }
        EXPECT_EQ(ticks, c.expectedTicks) << c.newMs;
    }

    auto module = make();
    module->getAdsrSettings().realtimeTimeChanges = false;
    auto* voice = playNote<VorADSR::Voice>(*module);
    const std::int32_t decay = voice->getGenerator().lengths[VorADSR::kDecaySegment];
    voice->setParameter(VorADSR::kDecay, 0.9f);
    voice->setParameter(VorADSR::kSustain, 0.9f);
    EXPECT_EQ(voice->getGenerator().lengths[VorADSR::kDecaySegment], decay) << "applies at the next note";
    // The sustain level is held back too, although the setting's name speaks only of times.
    EXPECT_EQ(voice->getGenerator().levels[VorADSR::kSustainSegment], 0.5f);
}

TEST_F(VorADSRTest, ReleaseAfterALiveSustainChangeStartsFromTheOutput)
{
    auto module = make();
    fixTimes(*module);
    auto* voice = playNote<VorADSR::Voice>(*module);
    // Delay, attack and decay take nine ticks together, so the tenth is spent in the sustain.
    stepVoice(*voice, 10);
    voice->setParameter(VorADSR::kSustain, 0.8f);
    voice->processControlRate();
    EXPECT_FLOAT_EQ(voice->getOutput(), 0.8f);
    voice->noteOff(0, 60, 0);
    // The release starts from the live 0.8, not from the 0.5 the note began with, so each of the
    // four ticks takes off 0.2.
    expectSequence(stepVoice(*voice, 4), { 0.6f, 0.4f, 0.2f, 0.0f }, "release from 0.8");
}

TEST_F(VorADSRTest, OneShotAndLoopedModes)
{
    // One shot: the note-off changes nothing and the envelope runs out by itself.
    auto oneShot = make();
    fixTimes(*oneShot);
    oneShot->setParameter(VorADSR::kOneShot, 1.0f);
    auto* voice = playNote<VorADSR::Voice>(*oneShot);
    // Two delay ticks and one attack tick: the note-off arrives while the level is still rising.
    stepVoice(*voice, 3);
    voice->noteOff(0, 60, 0);
    EXPECT_NE(voice->getGenerator().currentSegment, VorADSR::kReleaseSegment);
    // A one-shot pass does not wait in the sustain: 2 + 4 + 3 + 4 ticks are enough to finish, and
    // 33 have run by now.
    stepVoice(*voice, 30);
    EXPECT_TRUE(voice->isFinished());

    // Looped: starts again at the delay while held; a note-off releases and finishes.
    auto looped = make();
    fixTimes(*looped);
    looped->setParameter(VorADSR::kLooped, 1.0f);
    voice = playNote<VorADSR::Voice>(*looped);
    bool restarted = false;
    int previous = 0;
    // Sixty ticks leave room for several passes of about 13 ticks. The previous segment starts as
    // 0, the delay, so the first tick cannot be taken for a restart.
    for (int i = 0; i < 60; ++i) {
        voice->processControlRate();
        const int segment = voice->getGenerator().currentSegment;
        restarted = restarted || (previous == VorADSR::kReleaseSegment && segment == VorADSR::kDelaySegment);
        previous = segment;
    }
    EXPECT_TRUE(restarted);
    EXPECT_FALSE(voice->isFinished());
    voice->noteOff(0, 60, 0);
    // The release takes four ticks, so ten are enough to finish from any point of the loop.
    stepVoice(*voice, 10);
    EXPECT_TRUE(voice->isFinished());

    // Both at the per-voice level: loops until the voice is stopped.
    looped->setParameter(VorADSR::kOneShot, 1.0f);
    // A new note is played because the finished voice cannot show the change; the parameter is set
    // on the module before it.
    voice = playNote<VorADSR::Voice>(*looped, 64);
    voice->noteOff(0, 64, 0);
    stepVoice(*voice, 200);
    EXPECT_FALSE(voice->isFinished());
}

TEST_F(VorADSRTest, LegatoRetriggersByMode)
{
    struct Case {
        float mode;
        bool newNoteRestarts;
        bool returnRestarts;
    };
    // The three values fall into the OFF, Note On and Note On/Restore ranges of the parameter.
    const Case cases[] = { { 0.0f, false, false }, { 0.5f, true, false }, { 1.0f, true, true } };
    for (const Case& c : cases) {
        auto module = make();
        fixTimes(*module);
        module->setParameter(VorADSR::kLegatoRetrigger, c.mode);
        auto* voice = playNote<VorADSR::Voice>(*module);
        // Twelve ticks reach the sustain, so finding the voice in the delay right after the note
        // change can only mean a restart.
        stepVoice(*voice, 12);
        voice->setNoteAndVelocity(64, 90, false);
        EXPECT_EQ(voice->getNote(), 64);
        EXPECT_EQ(voice->getGenerator().currentSegment == VorADSR::kDelaySegment, c.newNoteRestarts) << c.mode;
        if (c.newNoteRestarts) {
            // A restart drops the output from the sustain level to 0 at once, before the next
            // tick.
            EXPECT_EQ(voice->getOutput(), 0.0f);
        }
        stepVoice(*voice, 12);
        // The last argument is true here because the voice goes back to its first key; the change
        // to 64 above passed false.
        voice->setNoteAndVelocity(60, 100, true);
        EXPECT_EQ(voice->getGenerator().currentSegment == VorADSR::kDelaySegment, c.returnRestarts) << c.mode;
    }
}

TEST_F(VorADSRTest, GlobalTriggeringFollowsTheHeldKeyCount)
{
    const unsigned char noteOn[3] = { 0x90, 60, 100 };
    const unsigned char silentNoteOn[3] = { 0x90, 60, 0 };
    const unsigned char noteOff[3] = { 0x80, 60, 0 };
    struct Case {
        std::int64_t mode;
        std::uint32_t held;
        bool triggers;
    };
    // Mode 0 ignores keys, mode 1 triggers when the new key is the only one held, mode 2 when
    // another is already held, and mode 3 at either count tried. Mode 4 does not trigger for one
    // key or two.
    const Case cases[] = {
        { 0, 1, false }, { 1, 1, true },  { 1, 2, false }, { 2, 1, false }, { 2, 2, true },
        { 3, 1, true },  { 3, 3, true },  { 4, 1, false }, { 4, 2, false },
    };
    for (const Case& c : cases) {
        auto module = make(VorPlugin::kGlobalLevel);
        fixTimes(*module);
        module->getAdsrSettings().globalTriggeringMode = c.mode;
        auto* voice = firstVoice<VorADSR::Voice>(*module);
        ASSERT_NE(voice, nullptr);
        // Set before the events, since the count is needed while the note-on is being handled.
        instrument.held = c.held;
        module->processMidiEvent(silentNoteOn);
        EXPECT_FALSE(voice->getGenerator().isGateOn()) << "velocity 0 is ignored";
        module->processMidiEvent(noteOn);
        EXPECT_EQ(voice->getGenerator().isGateOn(), c.triggers) << c.mode << " " << c.held;
        // Written to the voice and not to the module, so the gate opens even in the cases where
        // the mode did not trigger and the stored parameter stays at 0.
        voice->setParameter(VorADSR::kRetrigger, 1.0f); // gate on for the note-off check
        module->processMidiEvent(noteOff);
        // The held count is unchanged at this point, so a note-off closes the gate even while 2 or
        // 3 keys are counted.
        EXPECT_EQ(voice->getGenerator().isGateOn(), c.mode == 0) << "mode 0 ignores note-offs too";
        EXPECT_EQ(module->getParameter(VorADSR::kRetrigger), 0.0f) << "the stored value never changes";
    }

    // The legacy rule ignores note-offs; one shot still releases through a global note-off.
    auto legacy = make(VorPlugin::kGlobalLevel);
    legacy->getAdsrSettings().globalTriggeringMode = 3;
    legacy->getAdsrSettings().legacyGlobalTriggeringMode = true;
    auto* voice = firstVoice<VorADSR::Voice>(*legacy);
    // The count is still 2 from the last case above, which does not matter to mode 3.
    legacy->processMidiEvent(noteOn);
    legacy->processMidiEvent(noteOff);
    EXPECT_TRUE(voice->getGenerator().isGateOn());

    auto oneShot = make(VorPlugin::kGlobalLevel);
    oneShot->getAdsrSettings().globalTriggeringMode = 3;
    oneShot->setParameter(VorADSR::kOneShot, 1.0f);
    voice = firstVoice<VorADSR::Voice>(*oneShot);
    oneShot->processMidiEvent(noteOn);
    oneShot->processMidiEvent(noteOff);
    EXPECT_FALSE(voice->getGenerator().isGateOn());
    // Unlike the per-voice one shot, whose note-off leaves the running segment alone, the global
    // one goes into its release.
    EXPECT_EQ(voice->getGenerator().currentSegment, VorADSR::kReleaseSegment);
}

TEST_F(VorADSRTest, RetriggerDrivesTheGlobalVoiceAndItNeverFinishes)
{
    auto module = make(VorPlugin::kGlobalLevel);
    fixTimes(*module);
    auto* voice = firstVoice<VorADSR::Voice>(*module);
    ASSERT_NE(voice, nullptr);
    stepVoice(*voice, 3);
    EXPECT_FALSE(voice->getGenerator().isActive()) << "the global voice waits for Retrigger";
    voice->setParameter(VorADSR::kRetrigger, 0.6f);
    EXPECT_TRUE(voice->getGenerator().isGateOn());
    stepVoice(*voice, 5);
    // Exactly 0.5 already counts as off, so the gate closes and the release begins.
    voice->setParameter(VorADSR::kRetrigger, 0.5f);
    EXPECT_FALSE(voice->getGenerator().isGateOn());
    stepVoice(*voice, 100);
    EXPECT_TRUE(voice->getGenerator().isFinished());
    // The generator has reached its end, but the voice must not report that, or the single global
    // voice would be lost to later triggers.
    EXPECT_FALSE(voice->isFinished()) << "a global voice stays for the next trigger";
}

TEST_F(VorADSRTest, PreviewSpreadsTheSegmentsAndRefreshesOnANewVersion)
{
    auto module = make();
    auto& s = module->getAdsrSettings();
    s.minAttackTime = s.maxAttackTime = 1000.0f;
    s.minHoldTime = s.maxHoldTime = 0.0f;
    s.minDecayTime = s.maxDecayTime = 1000.0f;
    s.minReleaseTime = s.maxReleaseTime = 1000.0f;
    module->setParameter(VorADSR::kCurve1, 0.0f);
    module->setParameter(VorADSR::kCurve2, 0.0f);
    EXPECT_EQ(module->getNumWaveforms(), 1);
    EXPECT_EQ(module->getName(0), "Envelope");
    auto preview = module->getWaveformProvider(0, 39, 1.0f);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->getNumSamples(), 39u);
    EXPECT_EQ(preview->getNumChannels(), 0);
    // The 39 samples span 38 intervals: 10 each for attack, decay and release and 8 for the
    // sustain. The decay therefore ends at index 20, the release starts at 28, and index 33 lies
    // halfway down from 0.5, at 0.25.
    const std::pair<std::size_t, float> points[] = { { 0, 0.0f },    { 5, 0.5f },   { 10, 1.0f },  { 15, 0.75f },
                                                     { 20, 0.5f },   { 28, 0.5f },  { 33, 0.25f }, { 38, 0.0f } };
    for (const auto& [index, value] : points)
        EXPECT_NEAR(preview->getSample(index), value, 1e-5) << index;

    struct VersionCase {
        int index;
        bool raises;
    };
    // The parameters are given by number, so renumbering them changes what these cases check.
    const VersionCase versions[] = { { 7, true },   { 10, true },  { 13, true },  { 14, false }, { 15, true },
                                     { 16, false }, { 17, false }, { 18, false }, { 3, false } };
    for (const VersionCase& c : versions) {
        // Read again for each case, because all cases share one module and earlier ones have
        // already raised the version.
        const std::uint32_t before = module->getWaveformVersion();
        module->setParameter(c.index, 0.3f);
        EXPECT_EQ(module->getWaveformVersion() != before, c.raises) << c.index;
    }
    int refreshes = 0;
    // Installed after the parameter changes, so the counter sees only the two version updates
    // below.
    preview->onChange = [&refreshes](Vudarar::SampleProvider*) { ++refreshes; };
    EXPECT_TRUE(preview->setDataVersion(static_cast<std::int32_t>(module->getWaveformVersion())));
    // The same version a second time is no change: it returns false and does not call the handler,
    // which keeps the count at 1.
    EXPECT_FALSE(preview->setDataVersion(static_cast<std::int32_t>(module->getWaveformVersion())));
    EXPECT_EQ(refreshes, 1);
}
