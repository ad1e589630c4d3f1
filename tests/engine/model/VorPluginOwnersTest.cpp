/*
 * Exercises how a plugin works with whatever owns it: the instrument, a layer, or another plugin
 * that carries it as its feedback module. The tests attach modules to the fixture's instrument,
 * change an owner or the running state, and then read the instrument's uid lookup, registrations,
 * counters and events, so that an ownership change is seen from both sides. Ownership has to be
 * set before the behaviour that depends on it, and start and stop bound the time in which a module
 * reacts to instrument events.
 */
#include "engine/model/VorPlugin.h"

#include "framework/platform/PlatformUtilities.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TestInstrument.h"
#include "tests/support/TestModules.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Felu::Test;

namespace {

inline const VorPluginInfo kHostEventsInfo { "@TestHostEvents", "Host Events", "Tests", 0x81e, 0, 0.1f };
inline const VorPluginInfo kMidiTransportInfo { "@TestMidiTransport", "Midi Transport", "Tests", 0x105e, 0, 0.1f };

class VorPluginOwnersTest : public SingletonFixture {
protected:
    void SetUp() override
    {
        // createCustomFeedbackPlugin finds its class by tag, so both have to be registered before
        // a test asks for them. The modulator supplies a known tag that still must be refused.
        registerTestModule<VorEffect, &kTestFeedbackInfo>();
        registerTestModule<VorModulator, &kTestModulatorInfo>();
    }

    // Members are destroyed in reverse order, so the instrument goes away while the manual clock
    // and the UI thread scope are still in force.
    ScopedManualTime time;
    ScopedUiThread ui;
    TestInstrument instrument;
};

} // namespace

TEST_F(VorPluginOwnersTest, AnOwnerUidMarkerInTheInstanceNameBecomesTheOwnersUidPlusTheRest)
{
    struct Case {
        const char* instanceName;
        const char* takenUid;
        const char* expectedUid;
    };
    // With the layer's uid "layer", "[$]T" becomes "layerT". The module keeps "m" when nothing
    // follows the marker, when the resulting uid is already in use, or when the marker does not
    // open the name.
    const Case cases[] = {
        { "[$]T", nullptr, "layerT" },
        { "[$]", nullptr, "m" },
        { "[$]T", "layerT", "m" },
        { "T[$]", nullptr, "m" },
    };
    for (const Case& c : cases) {
        TestLayer layer(&instrument, "layer");
        std::unique_ptr<TestModule> taken;
        // The uid has to be occupied before the module gets its owner, otherwise there is no
        // collision to test.
        if (c.takenUid != nullptr)
            taken = std::make_unique<TestModule>(&instrument, c.takenUid);
        TestModule module(&instrument, "m");
        module.setInstanceName(c.instanceName);
        // Until this call there is no owner whose uid could replace the marker, so the rename can
        // only happen from here on.
        module.setOwnerLayer(&layer);
        EXPECT_EQ(module.getUid(), c.expectedUid) << c.instanceName;
        EXPECT_EQ(instrument.find(c.expectedUid), &module) << c.instanceName;
        if (taken) {
            EXPECT_EQ(instrument.find(c.takenUid), taken.get());
        }
        EXPECT_TRUE(instrument.isRegistered(&module));
    }
}

TEST_F(VorPluginOwnersTest, AFeedbackOwnerWinsOverTheLayerForTheOwnerUidMarker)
{
    TestLayer layer(&instrument, "layer");
    // The owner sits in a layer itself, so both "layerEcho" and "delayEcho" are possible and the
    // result shows which owner was asked first.
    auto owner = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "delay", &kTestDelayInfo);
    owner->setOwnerLayer(&layer);
    // A bare pointer, because the owner takes the module over in setCustomFeedbackPlugin and
    // destroys it later; a smart pointer here would delete it a second time.
    auto* feedback = new TestModule(&instrument, "fb", &kTestFeedbackInfo);
    feedback->setInstanceName("[$]Echo");
    owner->setCustomFeedbackPlugin(feedback);
    EXPECT_EQ(feedback->getUid(), "delayEcho");
}

TEST_F(VorPluginOwnersTest, SetUidRefusesTheSameOrATakenUidAndOtherwiseMovesTheEntry)
{
    std::vector<std::pair<std::string, std::string>> renames;
    // Declared after the vector, so the subscription ends before the vector that its callback
    // writes to is destroyed.
    picoevents::ScopedCallbacksHolder holder;
    holder.subscribe(instrument.events.pluginRenamed,
                     [&renames](const std::string& from, const std::string& to) { renames.emplace_back(from, to); });
    TestModule module(&instrument, "a");
    TestModule other(&instrument, "b");

    // A refusal shows in the return value and must not raise the rename event, even when the uid
    // asked for is the module's own.
    EXPECT_FALSE(module.setUid("a"));
    EXPECT_FALSE(module.setUid("b"));
    EXPECT_TRUE(renames.empty());

    // A successful rename moves the lookup entry: the old uid stops resolving, and listeners get
    // the old uid first and the new one second.
    EXPECT_TRUE(module.setUid("c"));
    EXPECT_EQ(module.getUid(), "c");
    EXPECT_EQ(instrument.find("c"), &module);
    EXPECT_EQ(instrument.find("a"), nullptr);
    ASSERT_EQ(renames.size(), 1u);
    EXPECT_EQ(renames[0], std::make_pair(std::string("a"), std::string("c")));
}

TEST_F(VorPluginOwnersTest, CustomFeedbackCreationIsRefusedWithoutTheFlagForUnknownTagsAndForNonEffects)
{
    auto plain = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "plain");
    EXPECT_EQ(plain->createCustomFeedbackPlugin("@TestFeedback"), nullptr);

    auto delay = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "delay", &kTestDelayInfo);
    // Both refusals happen on a module that may carry feedback, so they come from the tag alone,
    // and they leave the slot empty.
    EXPECT_EQ(delay->createCustomFeedbackPlugin("@Unregistered"), nullptr);
    EXPECT_EQ(delay->createCustomFeedbackPlugin("@TestMod"), nullptr); // a modulator, not an effect
    EXPECT_EQ(delay->getCustomFeedbackPlugin(), nullptr);

    // The new module arrives ready to use: linked to its owner, started, and at the owner's
    // processing level.
    VorPlugin* feedback = delay->createCustomFeedbackPlugin("@TestFeedback");
    ASSERT_NE(feedback, nullptr);
    EXPECT_EQ(delay->getCustomFeedbackPlugin(), feedback);
    EXPECT_EQ(feedback->getInstanceName(), "Feedback Echo");
    EXPECT_EQ(feedback->getFeedbackOwner(), delay.get());
    EXPECT_TRUE(feedback->isStarted());
    EXPECT_EQ(feedback->getProcessingLevel(), VorPlugin::kGlobalLevel);
    // A feedback module carries no feedback module of its own.
    EXPECT_EQ(feedback->createCustomFeedbackPlugin("@TestFeedback"), nullptr);
}

TEST_F(VorPluginOwnersTest, ReplacingTheFeedbackModuleDestroysTheOldOneAndTheSameOneChangesNothing)
{
    auto delay = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "delay", &kTestDelayInfo);
    VorPlugin* first = delay->createCustomFeedbackPlugin("@TestFeedback");
    // Copied now, because the module no longer exists when the uid is looked up at the end.
    const std::string firstUid = first->getUid();
    const int starts = instrument.registerCalls;

    // Setting the current module again must not go through removal, which would destroy the very
    // object being set.
    delay->setCustomFeedbackPlugin(first);
    EXPECT_EQ(delay->getCustomFeedbackPlugin(), first);
    EXPECT_EQ(instrument.registerCalls, starts);

    delay->setCustomFeedbackPlugin(nullptr);
    EXPECT_EQ(delay->getCustomFeedbackPlugin(), nullptr);
    EXPECT_EQ(instrument.find(firstUid), nullptr);
    EXPECT_FALSE(instrument.isRegistered(first));
}

TEST_F(VorPluginOwnersTest, LeavingTheOwnerDestroysTheFeedbackModuleAndAnnouncesItsRemoval)
{
    std::vector<std::string> removed;
    picoevents::ScopedCallbacksHolder holder;
    holder.subscribe(instrument.events.pluginRemoved, [&removed](const std::string& uid) { removed.push_back(uid); });

    // Held by a bare pointer because destroy() ends the module's life; an owning pointer would
    // delete it again.
    auto* delay = new TestModule(&instrument, "delay", &kTestDelayInfo);
    delay->setOwnerInstrument(&instrument);
    delay->start();
    VorPlugin* feedback = delay->createCustomFeedbackPlugin("@TestFeedback");
    const std::string feedbackUid = feedback->getUid();

    delay->destroy();
    // The list holds the feedback uid alone, so the removal of the delay itself is not announced
    // here.
    EXPECT_EQ(removed, std::vector<std::string> { feedbackUid });
    EXPECT_EQ(instrument.find(feedbackUid), nullptr);
    EXPECT_TRUE(instrument.registered.empty());
}

TEST_F(VorPluginOwnersTest, LoadEstimatesAddTheFeedbackModuleAndTheLayerPolyphonyAtLevelZero)
{
    TestLayer layer(&instrument, "layer");
    layer.polyphony = 8;
    struct Case {
        int level;
        bool withFeedback;
        bool inLayer;
        float estimate;
        float global;
        float total;
    };
    // The delay counts 0.1 and its feedback module 0.25. At level 1 all three figures agree. At
    // level 0 the global load is zero and the total is the estimate times the layer's polyphony,
    // 0.35 * 8 = 2.8, or zero without a layer.
    const Case cases[] = {
        { 1, false, false, 0.1f, 0.1f, 0.1f },
        { 1, true, true, 0.35f, 0.35f, 0.35f },
        { 0, false, false, 0.1f, 0.0f, 0.0f },
        { 0, false, true, 0.1f, 0.0f, 0.8f },
        { 0, true, true, 0.35f, 0.0f, 2.8f },
    };
    for (const Case& c : cases) {
        // The module dies at the end of each round, which frees the uid "delay" for the next one.
        auto delay = makeRunningModule(c.level, &instrument, "delay", &kTestDelayInfo);
        if (c.inLayer)
            delay->setOwnerLayer(&layer);
        if (c.withFeedback) {
            ASSERT_NE(delay->createCustomFeedbackPlugin("@TestFeedback"), nullptr);
        }
        EXPECT_NEAR(delay->getLoadEstimate(), c.estimate, 1e-6) << c.level << c.withFeedback << c.inLayer;
        EXPECT_NEAR(delay->getGlobalLoad(), c.global, 1e-6) << c.level << c.withFeedback << c.inLayer;
        EXPECT_NEAR(delay->getTotalLoad(), c.total, 1e-6) << c.level << c.withFeedback << c.inLayer;
    }
}

TEST_F(VorPluginOwnersTest, AModuleInALayerReplacesItsVoiceManagerUnderTheInstrumentsSuspension)
{
    TestLayer layer(&instrument, "layer");
    auto alone = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "alone");
    const int before = instrument.suspendCalls;
    alone->recreateVoiceManager();
    EXPECT_EQ(instrument.suspendCalls, before);

    auto inLayer = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "inLayer");
    inLayer->setOwnerLayer(&layer);
    // Sampled after the layer is assigned, so that only the replacement and the stop are counted,
    // which together suspend the instrument twice. A depth of zero afterwards shows that each
    // suspension was resumed.
    const int beforeInLayer = instrument.suspendCalls;
    inLayer->recreateVoiceManager();
    inLayer->stop();
    EXPECT_EQ(instrument.suspendCalls, beforeInLayer + 2);
    EXPECT_EQ(instrument.suspendDepth, 0);
}

TEST_F(VorPluginOwnersTest, ParameterChangesMarkTheOwnerLayer)
{
    TestLayer layer(&instrument, "layer");
    TestModule module(&instrument, "m");
    module.setOwnerLayer(&layer);
    EXPECT_EQ(&layer, module.getOwnerLayer());
    EXPECT_EQ(module.getOwnerInstrument(), &instrument);
    module.setParameter(3, 0.5f);
    module.setParameter(99, 0.5f); // past the parameters: still marks the layer
    EXPECT_EQ(layer.parametersChanged.load(), 2);
}

TEST_F(VorPluginOwnersTest, DuplicateAsksTheClosestOwner)
{
    TestLayer layer(&instrument, "layer");
    TestModule atInstrument(&instrument, "i");
    atInstrument.setOwnerInstrument(&instrument);
    EXPECT_EQ(atInstrument.duplicate(), nullptr);
    EXPECT_EQ(instrument.duplicated, std::vector<VorPlugin*> { &atInstrument });

    // With a layer as owner the request goes there and the instrument is not asked as well, so its
    // list stays at one entry.
    TestModule inLayer(&instrument, "l");
    inLayer.setOwnerLayer(&layer);
    inLayer.duplicate();
    EXPECT_EQ(layer.duplicated, std::vector<VorPlugin*> { &inLayer });
    EXPECT_EQ(instrument.duplicated.size(), 1u);
}

TEST_F(VorPluginOwnersTest, IsOwnerLayerClonedFollowsTheLayersSource)
{
    TestLayer layer(&instrument, "layer");
    TestModule module(&instrument, "m");
    EXPECT_FALSE(module.isOwnerLayerCloned());
    module.setOwnerLayer(&layer);
    EXPECT_FALSE(module.isOwnerLayerCloned());
    // Changed after the owner was assigned: the answer is read from the layer at the time of the
    // call and not remembered by the module.
    layer.clonedFrom = "source";
    EXPECT_TRUE(module.isOwnerLayerCloned());
}

TEST_F(VorPluginOwnersTest, StartTakesTheRegistrationFlagsAndSubscribesTheEditorTickUntilStop)
{
    auto module = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "m", &kHostEventsInfo);
    EXPECT_FALSE(module->receivesMidiEvents());
    // The tick reaches the module only between start and stop, so the second fire leaves the count
    // at 1.
    instrument.events.editorTick.fire();
    EXPECT_EQ(module->hostEvents, 1);
    module->stop();
    instrument.events.editorTick.fire();
    EXPECT_EQ(module->hostEvents, 1);

    auto listening = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "l", &kMidiTransportInfo);
    EXPECT_TRUE(listening->receivesMidiEvents());
    EXPECT_TRUE(listening->isTransportAware());
    // This module is running too, but its registration flags do not ask for the tick.
    instrument.events.editorTick.fire();
    EXPECT_EQ(listening->hostEvents, 0);
}

TEST_F(VorPluginOwnersTest, StopReleasesTheScriptObjectThroughTheEngineHook)
{
    // Static, so that the hook's lambda can reach it without a capture. It outlives the test body,
    // so it is emptied first in case the test runs again in the same process.
    static std::vector<VorPlugin*> released;
    released.clear();
    VorPlugin::installScriptObjectHook([](VorPlugin* module) { released.push_back(module); });
    auto module = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "m");
    module->stop();
    EXPECT_EQ(released, std::vector<VorPlugin*> { module.get() });
    // The hook belongs to the class and not to one module, so it would otherwise stay installed
    // for later tests.
    VorPlugin::installScriptObjectHook(nullptr);
}

TEST_F(VorPluginOwnersTest, AQueuedRefreshRequestOutlivingItsModuleDoesNothing)
{
    auto* module = new TestModule(&instrument, "m");
    // A request from another thread is only queued. The join makes sure it is in the queue before
    // the module is destroyed.
    std::thread worker([module] { module->requestRefreshOnUiThread(); });
    worker.join();
    ASSERT_EQ(instrument.host.getRunnableQueue().size(), 1u);
    module->destroy();
    // The queued entry still runs and is counted, but it must notice that its module is gone
    // instead of touching it.
    EXPECT_EQ(instrument.host.getRunnableQueue().drain(), 1u);

    TestModule alive(&instrument, "alive");
    std::thread again([&alive] { alive.requestRefreshOnUiThread(); });
    again.join();
    // The worker has finished, yet the flag stays clear until the queue is drained on the UI
    // thread.
    EXPECT_FALSE(alive.isRefreshPending());
    instrument.host.getRunnableQueue().drain();
    EXPECT_TRUE(alive.isRefreshPending());
}

TEST_F(VorPluginOwnersTest, RestartFromRootRestartsTheTopOfTheFeedbackChainUnderSuspension)
{
    auto delay = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "delay", &kTestDelayInfo);
    delay->setOwnerInstrument(&instrument);
    auto* feedback = static_cast<TestModule*>(delay->createCustomFeedbackPlugin("@TestFeedback"));
    const int managers = delay->managersCreated;
    const int suspensions = instrument.suspendCalls;

    // Called on the feedback module, but it is the delay that must get the new voice manager: the
    // call climbs to the owner at the top and restarts from there. The delay's global voice has to
    // be playing again afterwards.
    feedback->restartFromRoot();
    EXPECT_EQ(delay->managersCreated, managers + 1);
    EXPECT_GT(instrument.suspendCalls, suspensions);
    EXPECT_EQ(instrument.suspendDepth, 0);
    EXPECT_EQ(delay->activeVoiceCount(), 1u);
}
