/*
 * Checks the meter and the LED as scripts see them: constructors, properties, fall and peak
 * timing, provider lookup, channel choice and skin reading. In the timing tests levels go into a
 * fake module or the plug-in's output meter, a tick lets the updater pass them to the widget, and
 * the result is read back by a script expression or from the item. A provider keeps the highest
 * level of a channel until a reader marks that channel, so a lower level shows only after a tick
 * has read the old one. Attaching and detaching a meter changes the provider's user count.
 */
#include "tests/ui/widgets/instrument/VuWidgetRig.h"
#include "ui/widgets/instrument/CustomChannelVuMeter.h"
#include "engine/host/ScriptApiInstallers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

class VuMeterScript : public VuWidgetRig {};

TEST_F(VuMeterScript, ScriptClassesAnswerTheirConstructorsAndMembers)
{
    struct Case {
        const char* script;
        const char* expected;
    };
    // The value of the last expression is the text compared. Joined typeof results read as one
    // word: "undefinedstringfunction" means no addView, a string provider and a setValue method.
    // An indexOf of 0 means that the message starts with the given text, whatever type name
    // follows.
    const Case cases[] = {
        { "try { VuMeter('m'); 'made' } catch (e) { e.message }", "Constructor must be called with new T()." },
        { "try { new VuLed(5); 'made' } catch (e) { e.message.indexOf('Argument 0: expected string, got') }", "0" },
        { "var l = new VuLed('l'); typeof l.addView + typeof l.provider + typeof l.setValue", "undefinedundefinedfunction" },
        { "var m = new VuMeter('m'); typeof m.addView + typeof m.provider + typeof m.setValue",
          "undefinedstringfunction" },
        { "var m = new VuMeter('m'); try { m.peak = 1; 'set' } catch (e) { e.message + ' ' + m.peak }",
          "Property does not have getter or setter. 0" },
        { "var m = new VuMeter('m'); m.peakHoldTime = 250; m.channel = 3; m.peakHoldTime + ',' + m.channel",
          "250,3" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.script), c.expected) << c.script;
}

TEST_F(VuMeterScript, InstallsRightAfterThePanelClasses)
{
    const std::vector<std::string> names = ScriptApiInstallers::names();
    const auto panel = std::find(names.begin(), names.end(), "panel");
    ASSERT_NE(panel, names.end());
    ASSERT_NE(panel + 1, names.end());
    EXPECT_EQ(*(panel + 1), "instrumentWidgets");
}

TEST_F(VuMeterScript, LedAndMeterFallByThreeQuartersPerTickAndRiseAtOnce)
{
    auto& module = addFakeModule<FakeMeterModule>("mod");
    run("var m = new VuMeter('m'); m.provider = 'mod'; window.addView(m);"
        "var l = new VuLed('l'); window.addView(l);");
    auto* led = child<Vor::CustomChannelVuLed>(1);
    ASSERT_NE(led, nullptr);
    // The LED reads the plug-in's output meter: measure blocks into it directly.
    Vudarar::VuMeterProvider* output = engine().getOutputVuMeter();
    EXPECT_EQ(output->getNumUsers(), 1);
    // With its own decay off, the output meter delivers the plain block level, so the fall
    // measured below comes from the widget.
    output->setDecay(false);
    struct Step {
        float level;
        double shown;
    };
    // A fall keeps a quarter of the shown value: 1.0, 0.25, 0.0625. The rise to 0.5 shows in the
    // same tick, and 1.5 is shown as 1.0.
    const Step steps[] = { { 1.0f, 1.0 }, { 0.0f, 0.25 }, { 0.0f, 0.0625 }, { 0.5f, 0.5 }, { 1.5f, 1.0 } };
    for (const Step& s : steps) {
        module.setLevels({ s.level, 0.0f });
        const float* block[2] = { &s.level, nullptr };
        output->process(block, 0, 1);
        tick();
        EXPECT_NEAR(number("m.getValue()"), s.shown, 1e-6) << s.level;
        EXPECT_NEAR(led->getValue(), s.shown, 1e-6) << s.level;
    }
    EXPECT_NEAR(number("m.peakHold"), 1.5, 1e-6) << "a level above 1 is held as it is";
    EXPECT_NEAR(number("m.peak"), 1.5, 1e-6);
}

TEST_F(VuMeterScript, ReadsPeaksInDecibels)
{
    auto& module = addFakeModule<FakeMeterModule>("mod");
    run("var m = new VuMeter('m'); m.provider = 'mod'; window.addView(m);");
    tick();
    // A linear peak of 0 has no finite logarithm and reads as -1000 dB; a level of 1.0 reads as 0
    // dB.
    EXPECT_EQ(number("m.peakDb"), -1000.0);
    EXPECT_EQ(number("m.peakHoldDb"), -1000.0);
    module.setLevels({ 1.0f, 0.0f });
    tick();
    EXPECT_NEAR(number("m.peakDb"), 0.0, 1e-6);
    EXPECT_NEAR(number("m.peakHoldDb"), 0.0, 1e-6);
}

TEST_F(VuMeterScript, PeakHoldsForItsTimeThenTakesTheCurrentValueAndHoldsThat)
{
    auto& module = addFakeModule<FakeMeterModule>("mod");
    run("var m = new VuMeter('m'); m.provider = 'mod'; m.peakHoldTime = 1000; window.addView(m);");
    module.setLevels({ 0.8f, 0.0f });
    tick();
    EXPECT_NEAR(number("m.peakHold"), 0.8, 1e-6);
    module.setLevels({ 0.2f, 0.0f });
    // 33 ms ticks: the marker holds while at most 1000 ms passed since it rose.
    int ticks = 1;
    // The marker rose in tick 1, so the loop's last tick comes 30 * 33 = 990 ms later and still
    // holds. The tick after the loop comes at 1023 ms, past the hold time.
    while (ticks * 33 <= 1000) {
        tick();
        ++ticks;
        ASSERT_NEAR(number("m.peakHold"), 0.8, 1e-6) << ticks * 33 << " ms";
        // The tick has read the channel and restarted it, so the level is fed again for the next
        // one.
        module.setLevels({ 0.2f, 0.0f });
    }
    tick();
    const double fallen = number("m.peakHold");
    EXPECT_NEAR(fallen, number("m.getValue()"), 1e-6) << "the marker takes the current value";
    EXPECT_LT(fallen, 0.8);
    module.setLevels({ 0.0f, 0.0f });
    // Five ticks are 165 ms, well inside the new hold period, while the value itself falls towards
    // 0.
    for (int t = 0; t < 5; ++t) {
        tick();
        module.setLevels({ 0.0f, 0.0f });
    }
    EXPECT_NEAR(number("m.peakHold"), fallen, 1e-6) << "and holds it for the next period";
}

TEST_F(VuMeterScript, ProviderNamesResolveToThePluginsMetersOrAModulesAndOtherwiseReadEmpty)
{
    auto& module = addFakeModule<FakeMeterModule>("mod");
    // Being registered is not enough: this module yields no provider, so its name reads back empty
    // just like an unknown one.
    addFakeModule<FakeLevelModule>("plain");
    module.setLevels({ 0.5f, 0.5f });
    struct Case {
        const char* name;
        const char* readBack;
        Vudarar::VuMeterProvider* provider;
    };
    const Case cases[] = {
        { "plugin.input", "plugin.input", engine().getInputVuMeter() },
        { "plugin.output", "plugin.output", engine().getOutputVuMeter() },
        { "mod", "mod", module.meter.get() },
        { "unknown", "", nullptr },
        { "plain", "", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(std::string("var m = new VuMeter('m'); window.addView(m); m.provider = '") + c.name + "';");
        EXPECT_EQ(run("m.provider"), c.readBack);
        if (c.provider != nullptr) {
            EXPECT_EQ(c.provider->getNumUsers(), 1);
        }
        tick();
        if (c.provider == nullptr) {
            EXPECT_EQ(number("m.getValue()"), 0.0);
        }
        run("window.removeView(m);");
        if (c.provider != nullptr) {
            EXPECT_EQ(c.provider->getNumUsers(), 0) << "detaching removes the user";
            EXPECT_FALSE(c.provider->isEnabled()) << "the last user switches the meter off";
        }
    }
}

TEST_F(VuMeterScript, ANameSetBeforeAttachIsKeptAndConnectsOnAttach)
{
    auto& module = addFakeModule<FakeMeterModule>("mod");
    run("var m = new VuMeter('m'); m.provider = 'mod';");
    // Before attachment the name is stored and no user is counted, so a script may set the
    // provider and add the view in either order.
    EXPECT_EQ(run("m.provider"), "mod");
    EXPECT_EQ(module.meter->getNumUsers(), 0);
    run("window.addView(m);");
    EXPECT_EQ(module.meter->getNumUsers(), 1);
}

TEST_F(VuMeterScript, TheReaderMarksOnlyTheChannelItRead)
{
    auto& module = addFakeModule<FakeMeterModule>("mod");
    run("var m = new VuMeter('m'); m.provider = 'mod'; window.addView(m); m.channel = 1;");
    module.setLevels({ 0.9f, 0.9f });
    tick();
    module.setLevels({ 0.1f, 0.1f });
    // The tick read channel 1, so that one starts over and takes 0.1; channel 0 was not read and
    // keeps the higher 0.9.
    float left = 0.0f, right = 0.0f;
    module.meter->getLevel(0, left);
    module.meter->getLevel(1, right);
    EXPECT_FLOAT_EQ(left, 0.9f) << "channel 0 keeps running";
    EXPECT_FLOAT_EQ(right, 0.1f) << "channel 1 restarted";
}

TEST_F(VuMeterScript, SixtyFramesPerSecondGiveA16MsPeriod)
{
    run("var m = new VuMeter('m');");
    auto* updater = Vudarar::VuMetersUpdater::getInstance(true);
    ASSERT_NE(updater, nullptr);
    updater->setFramesPerSecond(60);
    // 1000 / 60 is 16.67 ms, of which the period keeps the whole milliseconds.
    EXPECT_EQ(updater->getPeriod().count(), 16);
}

TEST_F(VuMeterScript, ReadsItsSkinWithTheItemDefaults)
{
    addStrip("led3.png", 10, 10, 3);
    addStrip("bar.png", 10, 20, 2);
    useSkin("L.backgroundBitmap=led3.png\nL.position=5x7\nL.numFrames=3\nL.channel=1\nL.scaling=2\n"
            "M.backgroundBitmap=bar.png\nM.position=30x40\nM.numFrames=4\nM.channel=1\nM.hasHover=true\n"
            "Plain.channel=0\n");
    // Registered, not added: the root's layout does not move them.
    auto* led = new Vor::CustomChannelVuLed("L");
    auto* meter = new Vor::CustomChannelVuMeter("M");
    auto* plain = new Vor::CustomChannelVuMeter("Plain");
    // A braced list in a range-for needs one element type, hence the casts to the common base.
    for (Vudarar::CustomPanelItem* item : { static_cast<Vudarar::CustomPanelItem*>(led),
                                            static_cast<Vudarar::CustomPanelItem*>(meter),
                                            static_cast<Vudarar::CustomPanelItem*>(plain) })
        root().registerItemOnly(item);
    // The corner comes from the skin and the size from one frame of the strip: 5 + 10 and 7 + 10.
    EXPECT_EQ(led->getViewSize(), VSTGUI::CRect(5, 7, 15, 17));
    EXPECT_EQ(led->getFrameCount(), 3);
    EXPECT_EQ(led->channel, 1);
    EXPECT_EQ(led->scaling, 2.0f);
    EXPECT_FALSE(led->hoverEnabled) << "hover is off unless the skin turns it on";
    // numFrames=4 has no effect: the strip's 40 rows split into two frames of 20, so the bottom is
    // 40 + 20 = 60; four frames would give 50.
    EXPECT_EQ(meter->getViewSize(), VSTGUI::CRect(30, 40, 40, 60)) << "the meter always has two frames";
    EXPECT_EQ(meter->getFrameCount(), 2);
    EXPECT_EQ(meter->channel, 1);
    EXPECT_TRUE(meter->hoverEnabled);
    EXPECT_EQ(plain->getViewSize(), VSTGUI::CRect(0, 0, 1, 1)) << "without a strip";
    EXPECT_EQ(plain->scaling, 1.0f);
    EXPECT_FALSE(plain->hoverEnabled);
    for (Vudarar::CustomPanelItem* item : { static_cast<Vudarar::CustomPanelItem*>(led),
                                            static_cast<Vudarar::CustomPanelItem*>(meter),
                                            static_cast<Vudarar::CustomPanelItem*>(plain) })
        item->destroyNow();
}

} // namespace
} // namespace Felu::Test
