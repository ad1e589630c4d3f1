/*
 * Drives a control that loads panel presets into another module when its parameter moves. The
 * fixture writes five presets to disk, adds them to the project as an expansion and lets a test
 * bind the control to the target through saved state. A parameter change then loads at once or
 * waits in the plugin's UI callback queue, depending on the calling thread and on whether the
 * instrument is loading. The target's stash shows which preset arrived.
 */
#include "engine/modules/midiplayers/VorPanelPresetControl.h"

#include "engine/content/VorProject.h"
#include "engine/host/PluginEvents.h"
#include "tests/engine/modules/midiplayers/PlayerRig.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

using namespace Felu::Test;
using Vor::VorPanelPresetControl;

namespace {

// A test module that tells when a panel preset was applied to it.
class PresetTarget : public TestModule {
public:
    using TestModule::TestModule;
    void programApplied() override
    {
        // Calling an empty std::function throws, so tests that set no callback rely on this check.
        if (onApplied)
            onApplied();
    }
    std::function<void()> onApplied;
};

class LoadingInstrument : public RatedInstrument {
public:
    bool isLoadingState() const override { return loading; }
    bool loading = false;
};

class PanelPresetControl : public ::testing::Test {
protected:
    PanelPresetControl()
    {
        // Each preset carries its own file name as its stash, so getStash() tells which one was
        // loaded last.
        for (int i = 1; i <= 5; ++i)
            content.write("panelPresets/@TestFx/p" + std::to_string(i) + ".json",
                          R"({"stash": "p)" + std::to_string(i) + R"("})");
        instrument.getProject()->addExpansion(content.str(), "");
        target.reset(new PresetTarget(&instrument, "target"));
        control = makeRunningModule<VorPanelPresetControl>(VorPlugin::kGlobalLevel, &instrument, "control");
    }

    void bind(const std::string& uid)
    {
        picojson::value state;
        control->getState(state);
        state.get<picojson::object>()[VorPanelPresetControl::kTargetKey] = picojson::value(uid);
        ASSERT_TRUE(control->setState(state));
        // setState() just records the uid. The refreshes resolve it to a module, or drop it if no
        // module has it.
        control->refreshParameterValues(false);
        control->refreshParameterValues(true);
    }

    // Members are destroyed in reverse order, so both modules go before the instrument they were
    // built on.
    LoadingInstrument instrument;
    TempDir content;
    ModuleHandle<PresetTarget> target;
    ModuleHandle<VorPanelPresetControl> control;
};

} // namespace

TEST_F(PanelPresetControl, EachPresetOwnsTheValuesNearestItsGridPoint)
{
    EXPECT_EQ(control->getParameterDisplay(VorPanelPresetControl::kPresetParameter, 0.5f), "");
    bind("target");
    ASSERT_EQ(control->getPresetNames().size(), 5u);
    // Five presets sit at 0, 0.25, 0.5, 0.75 and 1. The value 0.1 is nearer to 0 and gives p1,
    // while 0.125 lies midway and goes up to p2. Values outside 0 to 1 take the end presets, and
    // NaN takes the first.
    const std::pair<float, const char*> cases[] = { { 0.0f, "p1" }, { 0.1f, "p1" }, { 0.125f, "p2" }, { 0.5f, "p3" },
                                                    { 1.0f, "p5" }, { 1.5f, "p5" }, { -1.0f, "p1" },
                                                    { std::numeric_limits<float>::quiet_NaN(), "p1" } };
    for (const auto& [value, name] : cases)
        EXPECT_EQ(control->getParameterDisplay(VorPanelPresetControl::kPresetParameter, value), name) << value;
    EXPECT_EQ(control->getParameterName(VorPanelPresetControl::kPresetParameter), "Preset");
}

TEST_F(PanelPresetControl, LoadsAtOnceOnTheUiThreadAndAtTheNextDrainFromElsewhere)
{
    bind("target");
    control->setParameter(VorPanelPresetControl::kPresetParameter, 0.5f);
    EXPECT_EQ(target->getStash(), "p3");

    std::size_t allocations = 0;
    onAudioThread([&] {
        // Allocations are counted per thread, so the scope has to open inside the lambda. The
        // count is copied out and checked afterwards.
        CountingAllocator::Scope scope;
        control->setParameter(VorPanelPresetControl::kPresetParameter, 1.0f);
        allocations = scope.allocations();
    });
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(target->getStash(), "p3");
    instrument.plugin->getUiCallbackQueue().drain();
    EXPECT_EQ(target->getStash(), "p5");
}

TEST_F(PanelPresetControl, DuringAnInstrumentLoadItLoadsBeforeTheValueIsStored)
{
    bind("target");
    // Starts at a value the parameter does not take here, so a callback that did not run cannot
    // pass for a stored 0.
    float storedWhenApplied = -1.0f;
    target->onApplied = [&] { storedWhenApplied = control->getParameter(VorPanelPresetControl::kPresetParameter); };
    instrument.loading = true;
    // No drain follows: while the instrument loads, the preset is applied before setParameter()
    // returns, even off the UI thread.
    onAudioThread([&] { control->setParameter(VorPanelPresetControl::kPresetParameter, 0.25f); });
    EXPECT_EQ(target->getStash(), "p2");
    EXPECT_EQ(storedWhenApplied, 0.0f);
    EXPECT_EQ(control->getParameter(VorPanelPresetControl::kPresetParameter), 0.25f);
}

TEST_F(PanelPresetControl, AQueuedLoadForAControlThatIsGoneDoesNothing)
{
    bind("target");
    onAudioThread([&] { control->setParameter(VorPanelPresetControl::kPresetParameter, 1.0f); });
    // The load is still queued when the control goes, so the drain has to cope with a control that
    // no longer exists.
    control.reset();
    instrument.plugin->getUiCallbackQueue().drain();
    EXPECT_EQ(target->getStash(), "");
}

TEST_F(PanelPresetControl, FollowsRenamesAndUnbindsOnRemoval)
{
    bind("target");
    ASSERT_TRUE(target->setUid("renamed"));
    EXPECT_EQ(control->getTargetUid(), "renamed");
    EXPECT_EQ(control->getPresetNames().size(), 5u);
    // The event names the new uid, since the binding followed the rename. The target object itself
    // stays alive, so its stash can still show that the unbound control loads nothing.
    instrument.hostEvents->pluginRemoved.fire("renamed");
    EXPECT_EQ(control->getTargetUid(), "");
    EXPECT_EQ(control->getTarget(), nullptr);
    EXPECT_TRUE(control->getPresetNames().empty());
    control->setParameter(VorPanelPresetControl::kPresetParameter, 1.0f);
    EXPECT_EQ(target->getStash(), "");
}

TEST_F(PanelPresetControl, KeepsAnUnresolvedBindingInItsStateAndDropsAnUnknownOneAtTheRefresh)
{
    picojson::value state;
    control->getState(state);
    EXPECT_FALSE(state.get<picojson::object>().count(VorPanelPresetControl::kTargetKey));

    state.get<picojson::object>()[VorPanelPresetControl::kTargetKey] = picojson::value("target");
    ASSERT_TRUE(control->setState(state));
    // Without a refresh the uid stays unresolved, yet getState() must still write it, or saving at
    // this point would lose the binding.
    EXPECT_EQ(control->getTarget(), nullptr);
    picojson::value unresolved;
    control->getState(unresolved);
    EXPECT_EQ(unresolved.get(VorPanelPresetControl::kTargetKey).get<std::string>(), "target");

    bind("nobody");
    EXPECT_EQ(control->getTargetUid(), "");
    picojson::value after;
    control->getState(after);
    EXPECT_FALSE(after.get<picojson::object>().count(VorPanelPresetControl::kTargetKey));
}
