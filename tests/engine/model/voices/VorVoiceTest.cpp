/*
 * Runs modules against one shared test instrument and checks the traffic between a module and its
 * voices: parameter values going down, modulated values coming back, feedback voices being linked
 * and released, and settings or sample rate changes being passed on. A test builds a module,
 * starts notes or takes the voice that a global-level module already has, changes something, then
 * reads the counters that the test voices keep. Closing a note's gate does not end its voice by
 * itself, so tests that need a voice gone send the note off and then render a short span.
 */
#include "engine/model/VorPlugin.h"

#include "framework/voices/TuningScale.h"
#include "tests/support/JsonText.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TestEffects.h"
#include "tests/support/TestInstrument.h"
#include "tests/support/TestModules.h"

#include <gtest/gtest.h>

using namespace Felu::Test;

namespace {

class VorVoiceTest : public SingletonFixture {
protected:
    // Runs before each test body, so the registration is in place by the time a test asks for
    // "@TestFeedback" by name.
    void SetUp() override { registerTestModule<VorEffect, &kTestFeedbackInfo>(); }

    // Renders one short span of `module`'s voices (which ends voices whose gate closed).
    static void renderSpan(VorPlugin& module)
    {
        // The span starts at 0 and is 4 samples long, exactly the size of these arrays; a longer
        // span needs larger ones.
        float left[4] = {};
        float right[4] = {};
        float* outputs[] = { left, right };
        module.renderSubBlock(nullptr, outputs, 0, 4);
    }

    ScopedManualTime time;
    ScopedUiThread ui;
    // Modules get this instrument's address. They are locals of the test body, so they are
    // destroyed before the fixture's members and the pointer stays valid for their whole life.
    TestInstrument instrument;
};

// Counts the settings changes a voice hears while its instrument holds processing suspended.
class SuspensionProbeVoice : public TestVoice {
public:
    using TestVoice::TestVoice;
    void settingsChanged() override
    {
        // The base class keeps the settingsChanges count that the suspension test compares with
        // this class's own count, so it has to run too.
        TestVoice::settingsChanged();
        // The cast gives null for a missing owner as well as for an instrument of another type; in
        // both cases nothing is counted.
        const auto* owner = dynamic_cast<const TestInstrument*>(getModule()->getOwnerInstrument());
        if (owner != nullptr && owner->suspendDepth > 0)
            ++changesWhileSuspended;
    }
    int changesWhileSuspended = 0;
};

class SuspensionProbeModule : public TestModule {
public:
    using TestModule::TestModule;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override
    {
        // The template argument decides the concrete voice type of the pool. The suspension test's
        // static_cast to SuspensionProbeVoice relies on it.
        return std::make_unique<Vudarar::VoiceManager<SuspensionProbeVoice>>(this, getNumOutputs(), getVoicePoolSize());
    }
};

} // namespace

TEST_F(VorVoiceTest, StartSendsEveryParameterOnceButStoresTheUnsetValueWithoutACall)
{
    auto module = makeRunningModule(VorPlugin::kPerVoiceLevel, &instrument, "m");
    // Both values are set before the note starts, so the voice meets them in its start. Parameter
    // 3 is stored without a set call, while 4 is stored and sent.
    module->setParameter(3, VorPlugin::kUnsetVoiceValue);
    module->setParameter(4, 0.75f);
    module->noteOn(0, 60, 100);
    TestVoice* voice = module->activeVoice(0);
    ASSERT_NE(voice, nullptr);

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(voice->setCounts[static_cast<std::size_t>(i)], i == 3 ? 0 : 1) << i;
    EXPECT_FLOAT_EQ(voice->getModulationValue(3), VorPlugin::kUnsetVoiceValue);
    EXPECT_FLOAT_EQ(voice->getModulationValue(4), 0.75f);
    EXPECT_FLOAT_EQ(voice->lastSet[4], 0.75f);
    EXPECT_EQ(voice->clears, 1);
}

TEST_F(VorVoiceTest, AModulationValueEqualToTheStoredOneMakesNoCall)
{
    auto module = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "m");
    TestVoice* voice = module->activeVoice(0);
    ASSERT_NE(voice, nullptr);
    module->setParameter(4, 0.3f);
    module->processControlRate();
    // Taken after the control-rate pass, so that calls made while 0.3 travels to the voice are not
    // mistaken for calls made by setModulationValue.
    const int before = voice->setCounts[4];

    voice->setModulationValue(4, 0.3f);
    EXPECT_EQ(voice->setCounts[4], before);

    voice->setModulationValue(4, 0.8f);
    EXPECT_EQ(voice->setCounts[4], before + 1);
    EXPECT_FLOAT_EQ(voice->getModulationValue(4), 0.8f);
    // The modulated value follows the voice to 0.8 while the module's own parameter keeps the 0.3
    // it was set to.
    EXPECT_FLOAT_EQ(module->getModulatedParameter(4), 0.8f);
    EXPECT_FLOAT_EQ(module->getParameter(4), 0.3f);
}

TEST_F(VorVoiceTest, OnlyTheNewestVoiceMirrorsItsValuesToTheModule)
{
    auto module = makeRunningModule(VorPlugin::kPerVoiceLevel, &instrument, "m");
    module->noteOn(0, 60, 100);
    module->noteOn(0, 62, 100);
    TestVoice* older = module->activeVoice(0);
    TestVoice* newer = module->activeVoice(1);
    ASSERT_GT(newer->getStartStamp(), older->getStartStamp());

    older->setParameterValue(4, 0.2f);
    // The older voice's 0.2 must not show here, so the module still reports 0.
    EXPECT_FLOAT_EQ(module->getModulatedParameter(4), 0.0f);
    newer->setParameterValue(4, 0.4f);
    EXPECT_FLOAT_EQ(module->getModulatedParameter(4), 0.4f);

    // Once the newest voice ends, the next newest one speaks for the module.
    module->noteOff(0, 62, 0);
    // The note off closes the gate of note 62; this render is what ends the voice, leaving note 60
    // as the newest.
    renderSpan(*module);
    ASSERT_EQ(module->activeVoiceCount(), 1u);
    older->setParameterValue(4, 0.6f);
    EXPECT_FLOAT_EQ(module->getModulatedParameter(4), 0.6f);
}

TEST_F(VorVoiceTest, InstallingAFeedbackModuleGivesSteadyRunningVoicesTheirFeedbackVoice)
{
    auto delay = makeRunningModule(VorPlugin::kPerVoiceLevel, &instrument, "delay", &kTestDelayInfo);
    delay->noteOn(0, 60, 100);
    delay->noteOn(0, 64, 90);
    delay->noteOn(0, 67, 80);
    TestVoice* steady = delay->activeVoice(0);
    TestVoice* fading = delay->activeVoice(2);
    // Puts the third voice into a fade before the feedback module exists. Of the three running
    // voices only the two steady ones are then linked, hence the feedback module's count of 2.
    fading->setFadeRate(0.1f);
    EXPECT_EQ(steady->getFeedbackVoice(), nullptr);

    auto* feedback = static_cast<TestModule*>(delay->createCustomFeedbackPlugin("@TestFeedback"));
    ASSERT_NE(feedback, nullptr);
    ASSERT_NE(steady->getFeedbackVoice(), nullptr);
    EXPECT_EQ(steady->getFeedbackVoice()->getNote(), 60);
    EXPECT_EQ(steady->getFeedbackVoice()->getListener(), steady);
    EXPECT_NE(delay->activeVoice(1)->getFeedbackVoice(), nullptr);
    EXPECT_EQ(fading->getFeedbackVoice(), nullptr);
    EXPECT_EQ(feedback->activeVoiceCount(), 2u);

    // A voice that starts later links one at its start.
    delay->noteOn(0, 72, 100);
    // Nothing has been rendered since the first three notes, so the fading voice still holds index
    // 2 and the new one is at 3.
    EXPECT_EQ(delay->activeVoice(3)->getFeedbackVoice()->getNote(), 72);
    EXPECT_EQ(feedback->activeVoiceCount(), 3u);
}

TEST_F(VorVoiceTest, StoppingAVoiceReleasesItsFeedbackVoice)
{
    auto delay = makeRunningModule(VorPlugin::kPerVoiceLevel, &instrument, "delay", &kTestDelayInfo);
    // Installed before the note this time, so the link is made by the voice's start and not by the
    // installation.
    auto* feedback = static_cast<TestModule*>(delay->createCustomFeedbackPlugin("@TestFeedback"));
    delay->noteOn(0, 60, 100);
    ASSERT_EQ(feedback->activeVoiceCount(), 1u);

    delay->noteOff(0, 60, 0);
    renderSpan(*delay);
    EXPECT_EQ(delay->activeVoiceCount(), 0u);
    EXPECT_EQ(feedback->activeVoiceCount(), 0u);
}

TEST_F(VorVoiceTest, AFeedbackVoiceThatStopsByItselfIsForgotten)
{
    auto delay = makeRunningModule(VorPlugin::kPerVoiceLevel, &instrument, "delay", &kTestDelayInfo);
    auto* feedback = static_cast<TestModule*>(delay->createCustomFeedbackPlugin("@TestFeedback"));
    delay->noteOn(0, 60, 100);
    TestVoice* owner = delay->activeVoice(0);
    ASSERT_NE(owner->getFeedbackVoice(), nullptr);

    // The gate is closed on the feedback module alone. Its voice ends in the render below, and the
    // owner must drop its pointer yet go on playing.
    feedback->noteOff(0, 60, 0);
    renderSpan(*feedback);
    EXPECT_EQ(feedback->activeVoiceCount(), 0u);
    EXPECT_EQ(owner->getFeedbackVoice(), nullptr);
    EXPECT_EQ(delay->activeVoiceCount(), 1u);
}

TEST_F(VorVoiceTest, FindsItselfOrItsFeedbackVoiceByInstanceNumber)
{
    auto delay = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "delay", &kTestDelayInfo);
    VorPlugin* feedback = delay->createCustomFeedbackPlugin("@TestFeedback");
    // A global-level module has a running voice without any note on, so installing the feedback
    // module has already linked it.
    TestVoice* voice = delay->activeVoice(0);
    ASSERT_NE(voice->getFeedbackVoice(), nullptr);

    EXPECT_EQ(voice->findVoiceOf(delay->getInstanceNumber()), voice);
    EXPECT_EQ(voice->findVoiceOf(feedback->getInstanceNumber()), voice->getFeedbackVoice());
    EXPECT_EQ(voice->findVoiceOf(feedback->getInstanceNumber() + 1000), nullptr);
}

TEST_F(VorVoiceTest, BypassingAVoiceTogglesAnActiveFeedbackVoice)
{
    auto delay = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "delay", &kTestDelayInfo);
    delay->createCustomFeedbackPlugin("@TestFeedback");
    TestVoice* voice = delay->activeVoice(0);
    auto* feedbackVoice = static_cast<TestVoice*>(voice->getFeedbackVoice());
    ASSERT_NE(feedbackVoice, nullptr);

    delay->setParameter(VorPlugin::kBypassParameter, 0.0f);
    // Switching to 0 makes two bypass calls, the last one with false. Switching back to 1 adds
    // none, so the count stays at 2.
    EXPECT_EQ(feedbackVoice->bypassCalls.load(), 2);
    EXPECT_FALSE(feedbackVoice->lastBypass.load());
    delay->setParameter(VorPlugin::kBypassParameter, 1.0f);
    EXPECT_EQ(feedbackVoice->bypassCalls.load(), 2);
}

TEST_F(VorVoiceTest, ASampleRateChangeResendsTheStoredValuesBetweenTwoClears)
{
    auto module = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "m");
    TestVoice* voice = module->activeVoice(0);
    // The global voice has already been started, so the checks use the difference from these
    // counts and not absolute numbers.
    const int clears = voice->clears;
    const int sets = voice->totalSetCalls();
    module->setSampleRate(48000.0f);
    EXPECT_EQ(voice->clears, clears + 2);
    EXPECT_EQ(voice->totalSetCalls(), sets + 5);
}

TEST_F(VorVoiceTest, SettingsAndLoadsReachEveryVoiceOfThePool)
{
    auto module = makeRunningModule(VorPlugin::kPerVoiceLevel, &instrument, "m");
    // One note is playing, so totals of 256 below include the idle voices of the pool as well as
    // the active one.
    module->noteOn(0, 60, 100);
    module->notifyVoicesSettingsChanged();
    module->refreshVoicesAfterLoad();
    int changed = 0;
    int loads = 0;
    module->forEachVoice([&](VorPlugin::VorVoice* voice) {
        changed += static_cast<TestVoice*>(voice)->settingsChanges;
        loads += static_cast<TestVoice*>(voice)->programLoads;
    });
    EXPECT_EQ(changed, 256);
    EXPECT_EQ(loads, 256);
}

TEST_F(VorVoiceTest, SettingsReachTheVoicesOnlyWhileTheInstrumentHoldsProcessing)
{
    struct Case {
        const char* path;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*apply)(SuspensionProbeModule& module);
    };
    const Case cases[] = {
        { "voice notification", [](SuspensionProbeModule& module) { module.notifyVoicesSettingsChanged(); } },
        { "program state",
          [](SuspensionProbeModule& module) {
              // A failed ASSERT returns from this lambda only; the checks after c.apply still run.
              ASSERT_TRUE(module.setProgramStateFromJson(parseJson(R"({"pluginSettings":{"mode":3}})"), false));
          } },
    };
    for (const auto& c : cases) {
        // A new module for each case starts its voices' counters from zero, while the instrument
        // is shared between the cases.
        auto module = makeRunningModule<SuspensionProbeModule>(VorPlugin::kGlobalLevel, &instrument, "m");
        module->useSettings();
        c.apply(*module);
        int heard = 0;
        int heardSuspended = 0;
        module->forEachVoice([&](VorPlugin::VorVoice* voice) {
            heard += static_cast<SuspensionProbeVoice*>(voice)->settingsChanges;
            heardSuspended += static_cast<SuspensionProbeVoice*>(voice)->changesWhileSuspended;
        });
        EXPECT_EQ(heard, 1) << c.path;
        // Equal counts mean that the one change heard arrived while the suspend depth was above
        // zero.
        EXPECT_EQ(heardSuspended, heard) << c.path;
        // Each suspend must be matched by a resume, or the next case would begin with processing
        // already held.
        EXPECT_EQ(instrument.suspendDepth, 0) << c.path;
    }
}

TEST_F(VorVoiceTest, TuningIsTheDefaultScaleWhenTheInstrumentHasNone)
{
    auto module = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "m");
    // Compares addresses: the voice must return the shared default scale itself, not an equal
    // copy.
    EXPECT_EQ(&module->activeVoice(0)->getTuningScale(), &Vudarar::TuningScale::getDefault());
}

TEST_F(VorVoiceTest, StartAndSampleRateChangesEndByRefreshingDerivedValues)
{
    auto effect = makeRunningModule<GainEffect>(VorPlugin::kPerVoiceLevel, &instrument, "fx");
    effect->noteOn(0, 60, 100);
    GainEffectVoice* voice = effect->activeVoice();
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->refreshes, 1);
    EXPECT_EQ(voice->triggers, 0) << "only a parent triggers";

    // Called on the voice directly, so the second refresh comes from the voice's own handling of
    // the new rate.
    voice->setSampleRate(96000.0f);
    EXPECT_EQ(voice->refreshes, 2);
}
