#include "tests/ui/widgets/instrument/VuWidgetRig.h"
#include "ui/widgets/instrument/CustomMidiIndicators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Felu::Test {
namespace {

class MidiIndicators : public VuWidgetRig {
protected:
    PluginEvents& events() { return *engine().getPluginEvents(); }
};

TEST_F(MidiIndicators, ScriptClassesAreMadeWithAClassName)
{
    struct Case {
        const char* script;
        const char* expected;
    };
    const Case cases[] = {
        { "try { MidiInputLed('l'); 'made' } catch (e) { e.message }", "Constructor must be called with new T()." },
        { "try { new MidiLearnButton(1); 'made' } catch (e) { e.message.indexOf('Argument 0: expected string') }",
          "0" },
        { "var l = new MidiInputLed('l'); typeof l.setValue + typeof l.addView", "functionundefined" },
        { "var b = new MidiLearnButton('b'); typeof b.setValue + typeof b.addView", "functionundefined" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.script), c.expected) << c.script;
}

TEST_F(MidiIndicators, TheLedFollowsMidiActivityThroughItsValueOnlyAndIgnoresClicks)
{
    addStrip("led.png", 10, 10, 2);
    useSkin("Led.backgroundBitmap=led.png\n");
    root();
    const std::size_t before = events().midiInputActivity.getCallbackCount();
    run("var l = new MidiInputLed('Led'); window.addView(l);"
        "l.whenChanged = function() { log('changed'); }; l.whenClick = function() { log('click'); };");
    auto* led = child<Vor::CustomMidiInputLed>(0);
    ASSERT_NE(led, nullptr);
    EXPECT_FALSE(led->getMouseEnabled());
    events().midiInputActivity.fire(true);
    EXPECT_EQ(led->getValue(), 1.0f);
    EXPECT_EQ(led->getFrame(), 1);
    events().midiInputActivity.fire(false);
    EXPECT_EQ(led->getValue(), 0.0f);
    EXPECT_EQ(led->getFrame(), 0);
    const VSTGUI::CPoint centre = led->getViewSize().getCenter();
    mouseDown(centre);
    mouseUp(centre);
    EXPECT_EQ(led->getValue(), 0.0f) << "a click changes nothing";
    EXPECT_TRUE(logLines().empty()) << "and calls nothing";
    // Initialised again: still one subscription.
    led->registerMidiEvent();
    led->registerMidiEvent();
    EXPECT_EQ(events().midiInputActivity.getCallbackCount(), before + 1);
}

TEST_F(MidiIndicators, EveryLearnButtonHearsEveryLearningNoteFilter)
{
    run("var a = new MidiLearnButton('a'); window.addView(a); var b = new MidiLearnButton('b'); window.addView(b);"
        "var c = new MidiLearnButton('c'); window.addView(c);"
        "a.whenMidiNoteFilterMinNoteLearned = function(uid) { log('a min', uid); };"
        "a.whenMidiNoteFilterMaxNoteLearned = function(uid) { log('a max', uid); };"
        "b.whenMidiNoteFilterMinNoteLearned = function(uid) { log('b min', uid); };"
        "b.whenMidiNoteFilterMaxNoteLearned = function(uid) { throw new Error('dropped'); };");
    events().midiNoteFilterMinNoteLearned.fire("filter1");
    events().midiNoteFilterMinNoteLearned.fire("filter2");
    events().midiNoteFilterMaxNoteLearned.fire("filter1");
    EXPECT_EQ(logLines(), (std::vector<std::string> { "a min:filter1", "b min:filter1", "a min:filter2",
                                                      "b min:filter2", "a max:filter1" }));
    EXPECT_EQ(alerts->count(), 0u) << "a missing method or a script error raises nothing";
}

TEST_F(MidiIndicators, ButtonsOfARootWithoutEngineStayPlain)
{
    const std::size_t before = events().midiInputActivity.getCallbackCount();
    auto* orphanRoot = new Vudarar::CustomPluginUI(nullptr, nullptr, &engine().getMainTimer());
    auto* led = new Vor::CustomMidiInputLed("l");
    auto* learn = new Vor::CustomMidiLearnButton("b");
    led->init(picojson::value(picojson::object()), std::string(), "l", orphanRoot);
    learn->init(picojson::value(picojson::object()), std::string(), "b", orphanRoot);
    EXPECT_EQ(learn->getNumCallbackIds(), 0u);
    EXPECT_EQ(events().midiInputActivity.getCallbackCount(), before);
    orphanRoot->unregisterItem(led);
    orphanRoot->unregisterItem(learn);
    led->forget();
    learn->forget();
    orphanRoot->forget();
}

} // namespace
} // namespace Felu::Test
