/*
 * Checks when items built on the state-watch template hear that a preset is being unloaded and
 * loaded. WatchProbe writes each call to one log, and the fixture makes the probe available to
 * panel scripts under its own name. A load comes either from a real preset or from firing the two
 * plug-in events directly, once from another thread. The fixture clears the log before each test
 * and closes the panel before it withdraws the script class.
 */
#include "engine/content/VorProject.h"
#include "tests/support/ui/PanelRig.h"
#include "ui/widgets/instrument/CustomVorItem.h"
#include "ui/widgets/instrument/InstrumentWidgetScriptClasses.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace Felu::Test {
namespace {

std::vector<std::string>& watchLog()
{
    // A function-local static outlives the probes and is shared between tests, so the fixture's
    // constructor has to empty it.
    static std::vector<std::string> lines;
    return lines;
}

// A state-watch item that logs its two calls; may destroy another item when unloading.
class WatchProbe : public Vor::CustomVorItemWithStateWatch<Vudarar::CustomPanelItemControl<VSTGUI::CControl>> {
public:
    explicit WatchProbe(const std::string& className)
        : CustomVorItemWithStateWatch(className, kNoTag, VSTGUI::CRect(0, 0, 10, 10), nullptr, kNoTag)
    {
    }
    VSTGUI::CView* init(const picojson::value& params, const std::string& basePath, const std::string& className,
                        Vudarar::CustomPluginUI* ui) override
    {
        CustomVorItemWithStateWatch::init(params, basePath, className, ui);
        return this;
    }
    void stateUnloading() override
    {
        watchLog().push_back("unloading:" + Named::getClassName());
        // The pointer is cleared after use, so a second unload cannot touch an item that is
        // already gone.
        if (victim != nullptr) {
            victim->destroyNow();
            victim = nullptr;
        }
    }
    void stateLoaded() override { watchLog().push_back("loaded:" + Named::getClassName()); }

    static void registerScriptClass(duk_context* ctx)
    {
        Vudarar::Script::registerConstructor<WatchProbe, std::string>(ctx, "WatchProbe");
        Vudarar::Script::setBaseClass<WatchProbe, Vudarar::CustomPanelItem>(ctx);
    }

    // Not owned; a test points it at another probe in the panel.
    CustomPanelItem* victim = nullptr;
};

class InstrumentStateWatch : public PanelRig {
public:
    InstrumentStateWatch()
    {
        watchLog().clear();
        // Registered in the constructor, so that the name is known by the time a test's script
        // creates a probe.
        Vor::InstrumentWidgetScriptSlots::add(Vor::InstrumentWidgetScriptSlots::kKeyboard, "WatchProbe",
                                              &WatchProbe::registerScriptClass);
    }
    ~InstrumentStateWatch() override
    {
        // The panel and its probes go first, while their script class is still registered. The
        // base destructor would run too late for that.
        closePanel();
        Vor::InstrumentWidgetScriptSlots::remove("WatchProbe");
    }
    void loadInitPreset()
    {
        // Needs the factory content in place, so callers use useFactoryContent() before it.
        engine().loadPreset("Init.mvcp", engine().getProject()->getExpansion(0), false);
    }
    template <class Item>
    Item* child(std::size_t index)
    {
        // Views count in the order they were added. The cast gives null when the view at that
        // index is of another type.
        return dynamic_cast<Item*>(root().VSTGUI::CViewContainer::getView(index));
    }
};

TEST_F(InstrumentStateWatch, APresetLoadUnloadsEveryWatchingItemThenLoadsEach)
{
    useFactoryContent();
    run("var a = new WatchProbe('a'); window.addView(a); var b = new WatchProbe('b'); window.addView(b);");
    loadInitPreset();
    // Every item unloads before the first one loads, instead of each doing both in turn.
    EXPECT_EQ(watchLog(), (std::vector<std::string> { "unloading:a", "unloading:b", "loaded:a", "loaded:b" }));
}

TEST_F(InstrumentStateWatch, AnItemDestroyedDuringTheLoadHearsNothingAfterwards)
{
    useFactoryContent();
    run("var a = new WatchProbe('a'); window.addView(a); var b = new WatchProbe('b'); window.addView(b);");
    // a destroys b while unloading, before b has had its own turn, so b logs neither call.
    child<WatchProbe>(0)->victim = child<WatchProbe>(1);
    loadInitPreset();
    EXPECT_EQ(watchLog(), (std::vector<std::string> { "unloading:a", "loaded:a" }));
}

TEST_F(InstrumentStateWatch, ALoadAnnouncedOffTheUiThreadReachesTheItemsOnTheUiThread)
{
    run("var a = new WatchProbe('a'); window.addView(a); var b = new WatchProbe('b'); window.addView(b);");
    PluginEvents* events = engine().getPluginEvents();
    std::thread loader([events] {
        events->presetLoadStarting.fire();
        events->presetChanged.fire();
    });
    // After the join both events have been fired in full, so an empty log proves that the calls
    // were put off and not merely slow.
    loader.join();
    EXPECT_TRUE(watchLog().empty()) << "nothing ran on the loading thread";
    // b goes while its calls are still waiting; advancing the time then runs the queue.
    child<WatchProbe>(1)->destroyNow();
    advance(50);
    EXPECT_EQ(watchLog(), (std::vector<std::string> { "unloading:a", "loaded:a" }))
        << "queued for the UI thread, and nothing for an item destroyed meanwhile";
}

TEST_F(InstrumentStateWatch, ARootWithoutEngineSubscribesNothing)
{
    // This root has a timer but no engine, so an item finds no events to subscribe to. The probe
    // is tried with no root at all first.
    auto* orphanRoot = new Vudarar::CustomPluginUI(nullptr, nullptr, &engine().getMainTimer());
    auto* probe = new WatchProbe("p");
    probe->init(picojson::value(picojson::object()), std::string(), "p", nullptr);
    EXPECT_FALSE(probe->isWatchingState());
    probe->init(picojson::value(picojson::object()), std::string(), "p", orphanRoot);
    EXPECT_FALSE(probe->isWatchingState());
    EXPECT_EQ(probe->getNumCallbackIds(), 0u);
    // The probe leaves the root's registry before either is released, so the root keeps no pointer
    // to a dead item.
    orphanRoot->unregisterItem(probe);
    probe->forget();
    orphanRoot->forget();
}

TEST_F(InstrumentStateWatch, SubscribesOnceAlsoWhenInitialisedAgain)
{
    run("var a = new WatchProbe('a'); window.addView(a);");
    auto* probe = child<WatchProbe>(0);
    ASSERT_NE(probe, nullptr);
    EXPECT_TRUE(probe->isWatchingState());
    // One subscription for the start of a load and one for its end. A second pair from the
    // repeated init would make every load call the item twice.
    EXPECT_EQ(probe->getNumCallbackIds(), 2u);
    probe->init(picojson::value(picojson::object()), std::string(), "a2", &root());
    EXPECT_EQ(probe->getNumCallbackIds(), 2u);
}

} // namespace
} // namespace Felu::Test
