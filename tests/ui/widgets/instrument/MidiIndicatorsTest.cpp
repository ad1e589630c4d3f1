/*
 * Tests the MIDI input LED and the MIDI learn button, first with plug-in events fired by hand,
 * then with an LED on the open editor's tick fed by host event lists. The events drive the
 * widgets, and the tests read back their value, drawn frame and script callbacks. Callback counts
 * taken before and after show whether a widget subscribed once or not at all. In the tick test
 * time moves through advance(), so the order of host notes and steps decides what the LED shows.
 */
#include "tests/ui/widgets/instrument/VuWidgetRig.h"
#include "framework/midi/MidiEventHelpers.h"
#include "ui/panel/editor/EngineEditor.h"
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
    // Every script yields a string, with errors caught and turned into one. "functionundefined" is
    // two typeof results joined: setValue exists and addView does not. The "0" says that the error
    // message begins with the expected text.
    const Case cases[] = {
        { "try { MidiInputLed('l'); 'made' } catch (e) { e.message }", "Constructor must be called with new T()." },
        { "try { new MidiLearnButton(1); 'made' } catch (e) { e.message.indexOf('Argument 0: expected string') }",
          "0" },
        { "var l = new MidiInputLed('l'); typeof l.setValue + typeof l.addView", "functionundefined" },
        { "var b = new MidiLearnButton('b'); typeof b.setValue + typeof b.addView", "functionundefined" },
        { "var b = new MidiLearnButton('b'); (b instanceof Button) + ':' + (b instanceof KickButton)", "true:false" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.script), c.expected) << c.script;
}

TEST_F(MidiIndicators, TheLedFollowsMidiActivityThroughItsValueOnlyAndIgnoresClicks)
{
    // Two 10 x 10 frames: value 0 shows frame 0 and value 1 shows frame 1.
    addStrip("led.png", 10, 10, 2);
    useSkin("Led.backgroundBitmap=led.png\n");
    root();
    // Read after root() and before the LED exists, so that other subscribers are already counted
    // and the difference is the LED's own.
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
    // The LED is at 0 here, so a click that toggled it would show in its value.
    const VSTGUI::CPoint centre = led->getViewSize().getCenter();
    mouseDown(centre);
    mouseUp(centre);
    EXPECT_EQ(led->getValue(), 0.0f) << "a click changes nothing";
    EXPECT_TRUE(logLines().empty()) << "and calls nothing";
    // Initialised again: still one subscription.
    led->registerMidiEvent();
    // Neither of these repeated calls may add a subscription, or one MIDI event would reach the
    // LED several times.
    led->registerMidiEvent();
    EXPECT_EQ(events().midiInputActivity.getCallbackCount(), before + 1);
}

TEST_F(MidiIndicators, EveryLearnButtonHearsEveryLearningNoteFilter)
{
    // c has no handlers at all and b's handler for the maximum throws. Neither may raise an alert,
    // and the last event logs only a's line.
    run("var a = new MidiLearnButton('a'); window.addView(a); var b = new MidiLearnButton('b'); window.addView(b);"
        "var c = new MidiLearnButton('c'); window.addView(c);"
        "a.whenMidiNoteFilterMinNoteLearned = function(uid) { log('a min', uid); };"
        "a.whenMidiNoteFilterMaxNoteLearned = function(uid) { log('a max', uid); };"
        "b.whenMidiNoteFilterMinNoteLearned = function(uid) { log('b min', uid); };"
        "b.whenMidiNoteFilterMaxNoteLearned = function(uid) { throw new Error('dropped'); };");
    events().midiNoteFilterMinNoteLearned.fire("filter1");
    events().midiNoteFilterMinNoteLearned.fire("filter2");
    events().midiNoteFilterMaxNoteLearned.fire("filter1");
    // For each event a comes before b, the order in which they were added, and the uid arrives
    // unchanged.
    EXPECT_EQ(logLines(), (std::vector<std::string> { "a min:filter1", "b min:filter1", "a min:filter2",
                                                      "b min:filter2", "a max:filter1" }));
    EXPECT_EQ(alerts->count(), 0u) << "a missing method or a script error raises nothing";
}

TEST_F(MidiIndicators, ALearnButtonTogglesAndCallsLikeAPanelButton)
{
    addStrip("learn.png", 10, 10, 2);
    useSkin("Learn.backgroundBitmap=learn.png\n");
    root();
    run("var b = new MidiLearnButton('Learn'); window.addView(b);"
        "b.whenSet = function() { log('set'); }; b.whenUnset = function() { log('unset'); };");
    auto* learn = child<Vor::CustomMidiLearnButton>(0);
    ASSERT_NE(learn, nullptr);
    const VSTGUI::CPoint centre = learn->getViewSize().getCenter();
    // The first click takes the value from 0 to 1 and calls whenSet; the second takes it back and
    // calls whenUnset.
    for (const float expected : { 1.0f, 0.0f }) {
        VSTGUI::CPoint where = centre;
        mouseDown(where);
        mouseUp(where);
        EXPECT_EQ(learn->getValue(), expected);
    }
    EXPECT_EQ(logLines(), (std::vector<std::string> { "set", "unset" }));
}

TEST_F(MidiIndicators, ButtonsOfARootWithoutEngineStayPlain)
{
    // Counted on the real engine's events. The orphan root shares only its timer with that engine,
    // so the number must stay as it is.
    const std::size_t before = events().midiInputActivity.getCallbackCount();
    auto* orphanRoot = new Vudarar::CustomPluginUI(nullptr, nullptr, &engine().getMainTimer());
    auto* led = new Vor::CustomMidiInputLed("l");
    auto* learn = new Vor::CustomMidiLearnButton("b");
    led->init(picojson::value(picojson::object()), std::string(), "l", orphanRoot);
    learn->init(picojson::value(picojson::object()), std::string(), "b", orphanRoot);
    EXPECT_EQ(learn->getNumCallbackIds(), 0u);
    EXPECT_EQ(events().midiInputActivity.getCallbackCount(), before);
    // Both items leave the root's registry before anything is released, so the root never holds a
    // pointer to a dead item.
    orphanRoot->unregisterItem(led);
    orphanRoot->unregisterItem(learn);
    led->forget();
    learn->forget();
    orphanRoot->forget();
}

} // namespace
} // namespace Felu::Test

namespace Felu::Test {
namespace {

// The LED on the open engine editor's real 50 ms tick, fed by host event lists.
class MidiInputLedOnEditorTick : public VuWidgetRig {
protected:
    // Sends one list with a single note-on for note 60. No note-off ever follows: the LED answers
    // to the arrival of a list and not to a held key.
    void hostNoteOn()
    {
        VstMidiEvent event {};
        Vudarar::makeVstMidiEvent(event, 0x90, 60, 100, 0, 0);
        VstEvents list {};
        list.numEvents = 1;
        list.events[0] = reinterpret_cast<VstEvent*>(&event);
        engine().processEvents(&list);
    }
    // Expects the LED to be the first view in the window and looks it up anew on every call.
    float ledValue() { return child<Vor::CustomMidiInputLed>(0)->getValue(); }
};

TEST_F(MidiInputLedOnEditorTick, LightsForOnePeriodPerHostEventListAndOnlyForHostMidi)
{
    // Set before openEditor(), so that the editor which opens is the engine's own, with the tick
    // under test.
    setEditorFactory([](EditorEngine& current) { return new Vor::EngineEditor(&current); });
    engine();
    ASSERT_TRUE(openEditor());
    run("var l = new MidiInputLed('Led'); window.addView(l);");
    ASSERT_NE(child<Vor::CustomMidiInputLed>(0), nullptr);

    hostNoteOn();
    advance(50);
    EXPECT_EQ(ledValue(), 1.0f) << "lit at the next tick";
    // No list arrived during this period, so one tick is enough to put the LED out without a
    // note-off.
    advance(50);
    EXPECT_EQ(ledValue(), 0.0f) << "dark at the one after";

    // An event every 10 ms keeps it lit; it is dark within 100 ms of the last one.
    for (int ms = 0; ms < 500; ms += 10) {
        hostNoteOn();
        advance(10);
        // The first turns are left out because a 50 ms tick may not have seen a note yet. From ms
        // = 50 on, 60 ms have passed and every check must find the LED lit.
        if (ms >= 50) {
            EXPECT_EQ(ledValue(), 1.0f) << ms << " ms";
        }
    }
    // One tick may still show the last event, so the LED gets a second one to go dark.
    advance(50);
    advance(50);
    EXPECT_EQ(ledValue(), 0.0f);

    // Notes the panel sends do not come from the host.
    engine().getPluginEvents()->sendNoteOn.fire(60, 100, 0, true);
    advance(50);
    advance(50);
    EXPECT_EQ(ledValue(), 0.0f);
    // Closes the editor while the engine and the rig it works with still exist.
    closeEditor();
}

} // namespace
} // namespace Felu::Test
