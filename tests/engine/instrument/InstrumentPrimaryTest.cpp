/*
 * Drives an instrument through the plugin's event hub and checks which requests it answers while
 * it holds the primary role. Giving up the role with makePrimary(false) drops its subscriptions,
 * and taking it back restores them. Each test builds its own rig, adds modules by uid, fires
 * events and reads the outcome from the modules, the recorded alerts or the call log. That log is
 * reached through a global accessor, so a test clears it just before the step it measures.
 */
#include "engine/host/PluginEvents.h"
#include "engine/instrument/VorInstrument.h"

#include "tests/support/InstrumentRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using Felu::Test::InstrumentCall;
using Felu::Test::InstrumentCallLog;
using Felu::Test::InstrumentRig;

TEST(InstrumentPrimaryRole, OnlyThePrimaryInstrumentAnswersLinkRequests)
{
    InstrumentRig rig;
    VorEffect* effect = rig.instrument->addEffect("@ITestFx", "Fx");
    VorModulator* modulator = rig.instrument->addModulator("@ITestMod", "Mod");
    ASSERT_NE(effect, nullptr);
    ASSERT_NE(modulator, nullptr);

    // The rig hands over an instrument that is already primary, so the test gives up the role
    // first. A null answer then means that no handler wrote to the variable passed to the event.
    rig.instrument->makePrimary(false);
    rig.events->addModulationLinkRequested.fire(modulator, effect, 1, 0);
    EXPECT_EQ(modulator->getNumLinks(), 0);
    VorInstrument* answer = nullptr;
    rig.events->instrumentRequested.fire(answer);
    EXPECT_EQ(answer, nullptr);

    int announced = 0;
    // The callback is added while the instrument is not primary, so the single announcement
    // counted below comes from regaining the role.
    auto id = rig.events->primaryInstrumentChanged.addCallback([&announced](VorInstrument*) { ++announced; });
    rig.instrument->makePrimary(true);
    EXPECT_EQ(announced, 1);
    rig.events->instrumentRequested.fire(answer);
    EXPECT_EQ(answer, rig.instrument.get());
    rig.events->addModulationLinkRequested.fire(modulator, effect, 1, 0);
    // A request that lacks either end is ignored. Together with the valid one above, these three
    // requests leave exactly one link.
    rig.events->addModulationLinkRequested.fire(modulator, nullptr, 1, 0);
    rig.events->addModulationLinkRequested.fire(nullptr, effect, 1, 0);
    ASSERT_EQ(modulator->getNumLinks(), 1);
    EXPECT_EQ(modulator->getLinks().getLinkTarget(0), "Fx");

    // Made primary twice, the instrument still answers each request once.
    rig.instrument->makePrimary(true);
    // Target parameter 2 sets this link apart from the first one, which has 1. With doubled
    // subscriptions the single request would add two links and the count would be 3.
    rig.events->addModulationLinkRequested.fire(modulator, effect, 2, 0);
    EXPECT_EQ(modulator->getNumLinks(), 2);

    // A null modulator removes nothing. Removing index 0 then drops the link to parameter 1, and
    // the link to parameter 2 moves down to index 0.
    rig.events->removeModulationLinkRequested.fire(nullptr, 0);
    rig.events->removeModulationLinkRequested.fire(modulator, 0);
    ASSERT_EQ(modulator->getNumLinks(), 1);
    EXPECT_EQ(modulator->getLinks().getLinkTargetParameter(0), 2);
}

TEST(InstrumentPrimaryRole, BecomingPrimaryAgainSubscribesTheThirteenHandlersOnce)
{
    InstrumentRig rig;
    PluginEvents& events = *rig.events;
    const picoevents::detail::EventBase* answered[] = {
        &events.instrumentRequested,          &events.presetRequiresUpdate,
        &events.setModuleParameterRequested,  &events.addModulationLinkRequested,
        &events.addModulationLinkFromModelRequested, &events.removeModulationLinkRequested,
        &events.modulationLinkRangeChanged,   &events.patchFormatUpgrade,
        &events.removePluginRequested,        &events.pluginRemoved,
        &events.effectVoicesRestarted,        &events.modulatorVoicesRestarted,
        &events.saveQuickSlotPresetRequested,
    };
    // The baseline is taken while the instrument is primary. Other listeners may share these
    // events, so the test compares counts with the baseline and does not expect zero.
    std::vector<std::size_t> primaryCounts;
    for (const auto* event : answered)
        primaryCounts.push_back(event->getCallbackCount());
    EXPECT_EQ(rig.instrument->getNumCallbackIds(), 13u);

    rig.instrument->makePrimary(false);
    EXPECT_EQ(rig.instrument->getNumCallbackIds(), 0u);
    // Exactly one callback fewer on each event shows that the instrument had subscribed once to
    // each and removed nobody else's callback.
    for (std::size_t i = 0; i < primaryCounts.size(); ++i)
        EXPECT_EQ(answered[i]->getCallbackCount(), primaryCounts[i] - 1) << i;

    rig.instrument->makePrimary(true);
    EXPECT_EQ(rig.instrument->getNumCallbackIds(), 13u);
    for (std::size_t i = 0; i < primaryCounts.size(); ++i)
        EXPECT_EQ(answered[i]->getCallbackCount(), primaryCounts[i]) << i;
}

TEST(InstrumentPrimaryRole, ALinkFromAModelGoesToItsSourceModulator)
{
    InstrumentRig rig;
    VorEffect* effect = rig.instrument->addEffect("@ITestFx", "Fx");
    VorModulator* modulator = rig.instrument->addModulator("@ITestMod", "Mod");
    ASSERT_NE(effect, nullptr);
    ASSERT_NE(modulator, nullptr);
    // "Fx" exists but is an effect, and "Missing" names no module. Neither can be the source of a
    // link, so both requests must leave the modulator without one.
    for (const char* source : { "Fx", "Missing" }) {
        Vudarar::ModulationLinkModel model;
        model.setSourceUid(source);
        model.setTargetUid("Fx");
        model.setTargetParameter(1);
        rig.events->addModulationLinkFromModelRequested.fire(&model);
    }
    EXPECT_EQ(modulator->getNumLinks(), 0);
    Vudarar::ModulationLinkModel model;
    model.setSourceUid("Mod");
    model.setTargetUid("Fx");
    model.setTargetParameter(1);
    rig.events->addModulationLinkFromModelRequested.fire(&model);
    EXPECT_EQ(modulator->getNumLinks(), 1);
}

TEST(InstrumentPrimaryRole, SetParameterRequestsReachTheNamedModule)
{
    InstrumentRig rig;
    VorEffect* effect = rig.instrument->addEffect("@ITestFx", "Fx");
    ASSERT_NE(effect, nullptr);
    rig.events->setModuleParameterRequested.fire("Fx", 3, 0.25f);
    // The unknown uid carries a different value, 0.75, so a request that fell through to the wrong
    // module would show up in the check below.
    rig.events->setModuleParameterRequested.fire("Unknown", 3, 0.75f);
    EXPECT_FLOAT_EQ(effect->getParameter(3), 0.25f);
}

TEST(InstrumentPrimaryRole, PanelWarningsAreAtLeastTwoSecondsApart)
{
    InstrumentRig rig;
    // The warning clock is static and outlives the rig. It is reset here so that earlier tests
    // cannot shift the times, and again at the end for the tests that follow.
    VorInstrument::resetPanelWarningClock();
    const int requestTimesMs[] = { 0, 1000, 2500, 3500, 4600 };
    std::vector<int> shownAt;
    int now = 0;
    // The gap is measured from the reset or the last warning shown, not from the last request. At
    // 2500 the reset is 2500 ms back, so a warning shows; at 3500 only 1000 ms have passed since
    // then; at 4600 it is 2100 ms, although the refused request was just 1100 ms earlier.
    for (int at : requestTimesMs) {
        rig.time.clock().advance(std::chrono::milliseconds(at - now));
        now = at;
        const std::size_t before = (*rig.alerts).count();
        rig.events->presetRequiresUpdate.fire("Synth");
        if ((*rig.alerts).count() != before)
            shownAt.push_back(at);
    }
    EXPECT_EQ(shownAt, (std::vector<int> { 2500, 4600 }));
    for (const Vudarar::AlertRequest& alert : (*rig.alerts).requests()) {
        EXPECT_EQ(alert.title, "Warning");
        EXPECT_EQ(alert.message, "This preset requires an update to the Synth panel");
        EXPECT_EQ(alert.kind, Vudarar::AlertKind::Caution);
        EXPECT_TRUE(alert.buttons.size() <= 1u);
    }
    VorInstrument::resetPanelWarningClock();
}

TEST(InstrumentPrimaryRole, ARemovalRequestAnnouncesTheModuleBeforeDestroyingIt)
{
    InstrumentRig rig;
    ASSERT_NE(rig.instrument->addEffect("@ITestFx", "Fx"), nullptr);
    ASSERT_NE(rig.instrument->addModulator("@ITestMod", "Mod"), nullptr);
    std::vector<std::string> removed;
    // Starts as true so that the test fails if the callback never runs. The callback looks for a
    // Destroyed entry in the log at the moment of the announcement.
    bool destroyedWhenAnnounced = true;
    auto id = rig.events->pluginRemoved.addCallback([&](const std::string& uid) {
        removed.push_back(uid);
        destroyedWhenAnnounced = !InstrumentCallLog::get().namesOf(InstrumentCall::Destroyed).empty();
    });
    InstrumentCallLog::get().clear();
    rig.events->removePluginRequested.fire("Fx");
    EXPECT_EQ(removed, (std::vector<std::string> { "Fx" }));
    EXPECT_FALSE(destroyedWhenAnnounced);
    EXPECT_EQ(InstrumentCallLog::get().namesOf(InstrumentCall::Destroyed), (std::vector<std::string> { "Fx" }));
    EXPECT_EQ(rig.instrument->getEffects().getNumPlugins(), 0u);
    EXPECT_EQ(rig.instrument->findModule("Fx"), nullptr);
    EXPECT_EQ(rig.instrument->getModulators().getNumPlugins(), 1u);

    // A second request, and a uid nobody holds, still announce the uid.
    rig.events->removePluginRequested.fire("Fx");
    // No module holds either uid by now, so both requests announce without destroying, and the log
    // keeps its single Destroyed entry.
    rig.events->removePluginRequested.fire("Nobody");
    EXPECT_EQ(removed, (std::vector<std::string> { "Fx", "Fx", "Nobody" }));
    EXPECT_EQ(InstrumentCallLog::get().namesOf(InstrumentCall::Destroyed).size(), 1u);
}

TEST(InstrumentPrimaryRole, RemovingTheOnlySoloedLayerEndsTheSolo)
{
    InstrumentRig rig;
    auto* soloed = rig.addLayer("Soloed");
    ASSERT_NE(rig.addLayer("Other"), nullptr);
    ASSERT_NE(soloed, nullptr);
    soloed->setSolo(true);
    ASSERT_EQ(rig.instrument->getSoloCount(), 1u);
    // The soloed pointer is not used after this request, because a removal destroys the module.
    // The solo count and the solo layer must both forget it, while the other layer stays.
    rig.events->removePluginRequested.fire("Soloed");
    EXPECT_EQ(rig.instrument->getSoloCount(), 0u);
    EXPECT_EQ(rig.instrument->getSoloLayer(), nullptr);
    EXPECT_EQ(rig.instrument->getLayers().getNumPlugins(), 1u);
}

TEST(InstrumentPrimaryRoleSanitized, RemovingAModuleWhileBlocksRunIsClean)
{
    InstrumentRig rig;
    rig.settleGains();
    for (int round = 0; round < 8; ++round) {
        const std::string uid = "Fx" + std::to_string(round);
        ASSERT_NE(rig.instrument->addEffect("@ITestFx", uid), nullptr);
        // Four blocks of 64 samples run with the effect in the rack and four more after its
        // removal, so rendering that still reached for the removed effect would do so here.
        rig.renderLeft(256, 64);
        rig.events->removePluginRequested.fire(uid);
        rig.renderLeft(256, 64);
    }
    EXPECT_EQ(rig.instrument->getEffects().getNumPlugins(), 0u);
}

} // namespace
