/*
 * Tests the on-screen keyboard from both of its sides: mouse clicks that must become MIDI bytes
 * for the host, and state reports from the engine that must light keys and call script callbacks.
 * The fixture writes a skin, creates the keyboard through script and puts it under the root, so
 * makeKeyboard has to run before the helpers that look up a key. Expected bytes are compared
 * exactly, which works because sentToHost() hands out what has gathered since its previous call
 * and thereby empties it. Tests that need another range, root or moment of creation build their
 * keyboard themselves.
 */
#include "tests/ui/widgets/instrument/PlayingWidgetRig.h"
#include "engine/host/PluginEvents.h"
#include "framework/script/ScriptBinding.h"
#include "ui/panel/items/CustomPluginUI.h"
#include "ui/widgets/instrument/CustomKeyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using Bytes = std::vector<std::uint8_t>;
// A note-on status byte whose low nibble 3 is the channel, counted from 0. Releases use the same
// status with velocity 0, so no separate note-off status appears in the expected bytes.
constexpr std::uint8_t kNoteOn = 0x93;

// A keyboard "kb" of one octave from 60: white keys 10 x 40, black keys 6 x 24.
class KeyboardRig : public PlayingWidgetRig {
public:
    // Strips and skin come first because the keyboard takes its range, position and key bitmaps
    // from them when it is set up. extraSkin is appended last, so each of its lines must be a
    // complete entry ending in a newline.
    void makeKeyboard(const std::string& extraSkin = {})
    {
        addStrip("white.png", 10, 40, 2);
        addStrip("black.png", 6, 24, 2);
        useSkin("kb.firstNote=60\nkb.numKeys=12\nkb.position=20x100\n"
                "kb.whiteKey.backgroundBitmap=white.png\nkb.whiteKey.hasHover=false\n"
                "kb.blackKey.backgroundBitmap=black.png\nkb.blackKey.hasHover=false\n"
                + extraSkin);
        playingEngine();
        // Registered and placed by hand: the root's grid layout would refit the key range.
        run("var kb = new Keyboard('kb'); window.registerView(kb);");
        const auto found = root().getControls("kb");
        ASSERT_EQ(found.size(), 1u);
        keyboard = dynamic_cast<Vor::CustomKeyboard*>(found.front());
        ASSERT_NE(keyboard, nullptr);
        // The qualified name calls the base container's addView directly and so passes by any
        // override in the root's own class.
        root().VSTGUI::CViewContainer::addView(keyboard);
        run("var whites = window.getControls('kb.whiteKey');");
        ASSERT_EQ(keyboard->getKeys().size(), 12u);
        // Discards whatever setup has sent, so that a test's first check sees its own bytes only.
        sentToHost();
    }
    // Dereferences without a check, so the note must lie in the keyboard's range, 60 to 71 with
    // the default skin.
    VSTGUI::CControl& key(int note) { return *keyboard->getKey(note); }
    // Low on a white key (below the black keys), in frame coordinates.
    VSTGUI::CPoint low(int note) { return pointOf(key(note), 0.5, 0.85); }
    // For white notes only: low() aims at 0.85 of the key's height, 34 of 40 pixels down, while
    // the black keys end at 24. Press and release carry the same buttons, so a modifier is still
    // held at the release.
    void click(int note, VSTGUI::CButtonState buttons = VSTGUI::kLButton)
    {
        mouseDown(low(note), buttons);
        mouseUp(low(note), buttons);
    }
    // The list is the complete set of held notes, not an addition to the last one: the reset drops
    // earlier notes, and a note left out counts as released. The event is fired directly on the
    // engine, with no MIDI input involved.
    void report(std::initializer_list<int> held)
    {
        state.reset();
        for (int note : held)
            state.noteOn(note, 90);
        engine().getEvents()->keyboardStateChanged.fire(&state);
    }

    // Null until makeKeyboard has run, and no longer usable once a script has destroyed the
    // keyboard.
    Vor::CustomKeyboard* keyboard = nullptr;
    Vudarar::MidiKeyboardState state;
};

// Adds nothing to the rig. The class name becomes the suite name in the test output, which keeps
// these tests apart from the KeyboardSanitized ones.
class KeyboardScript : public KeyboardRig {};

TEST_F(KeyboardScript, KeysSendTheirNotesOnThePluginChannel)
{
    makeKeyboard();
    click(60);
    EXPECT_EQ(sentToHost(), (Bytes { kNoteOn, 60, 100, kNoteOn, 60, 0 }));
    EXPECT_TRUE(uiMidi(kPlainMidiQueue).empty()) << "keys send towards the host";

    mouseDown(low(60), VSTGUI::CButtonState(VSTGUI::kLButton | VSTGUI::kShift));
    mouseUp(low(60), VSTGUI::CButtonState(VSTGUI::kLButton | VSTGUI::kShift));
    EXPECT_EQ(sentToHost(), (Bytes { kNoteOn, 60, 100 })) << "Shift leaves the note sounding";
    EXPECT_EQ(key(60).getValue(), 1.0f);
    // The key is still down from the Shift click, yet a plain click sends a fresh note-on before
    // the note-off that finally ends the note.
    click(60);
    EXPECT_EQ(sentToHost(), (Bytes { kNoteOn, 60, 100, kNoteOn, 60, 0 }));

    click(60, VSTGUI::kRButton);
    EXPECT_TRUE(sentToHost().empty()) << "only the left button plays";
}

// The order matters: the key being left sends its velocity 0 before the entered key sounds, so two
// notes of a glissando never overlap here.
TEST_F(KeyboardScript, AGlissandoPlaysEachKeyEnteredAndReleasesEachKeyLeft)
{
    makeKeyboard();
    mouseDown(low(60));
    mouseMove(low(62));
    mouseMove(low(64));
    mouseUp(low(64));
    EXPECT_EQ(sentToHost(),
              (Bytes { kNoteOn, 60, 100, kNoteOn, 60, 0, kNoteOn, 62, 100, kNoteOn, 62, 0, kNoteOn, 64, 100, kNoteOn,
                       64, 0 }));
}

TEST_F(KeyboardScript, StateReportsLightKeysAndTellHeldNotesAgain)
{
    makeKeyboard();
    run("kb.notifyNotes = true; kb.whenNoteOn = function(n) { log('on', n); };"
        "kb.whenNoteOff = function(n) { log('off', n); };");
    clearLog();
    report({ 60, 64 });
    clearLog();
    // 60 and 64 were already held in the previous report and are still told again together with
    // the new 67.
    report({ 60, 64, 67 });
    EXPECT_EQ(logLines(), (std::vector<std::string> { "on:60", "on:64", "on:67" }));
    EXPECT_EQ(key(67).getValue(), 1.0f);
    clearLog();
    report({ 60, 67 });
    report({ 60, 67 });
    // The first of the two reports gives off:64, on:60, on:67, with the release ahead of the held
    // notes. The second repeats the held ones and has no release left to tell.
    const std::vector<std::string> expected { "off:64", "on:60", "on:67", "on:60", "on:67" };
    EXPECT_EQ(logLines(), expected) << "a released note is told once";
    EXPECT_EQ(key(64).getValue(), 0.0f);

    clearLog();
    // Note 100 lies above the last key, 71, so it has a callback but no key to light, while 60 and
    // 67 go out.
    report({ 100 });
    EXPECT_EQ(logLines(), (std::vector<std::string> { "off:60", "off:67", "on:100" }))
        << "a note outside the keys is told but lights nothing";
    for (VSTGUI::CControl* k : keyboard->getKeys())
        EXPECT_EQ(k->getValue(), 0.0f) << k->getTag();

    clearLog();
    run("kb.notifyNotes = false;");
    report({ 61 });
    EXPECT_TRUE(logLines().empty());
    EXPECT_TRUE(sentToHost().empty()) << "reports send nothing";
}

TEST_F(KeyboardScript, AKeyLitByTheStateShowsItsSecondFrame)
{
    makeKeyboard();
    // Taken once and probed twice, so that the colour change can only come from the key's frame
    // and not from another position.
    const VSTGUI::CPoint probe = low(62);
    EXPECT_EQ(pixel(probe), juce::Colour(64, 64, 64));
    report({ 62 });
    EXPECT_EQ(pixel(probe), juce::Colour(0, 255, 0));
    // A user press shows the key down; the reports then show the instrument's state,
    // even while the button still holds the key.
    mouseDown(low(64));
    EXPECT_EQ(pixel(low(64)), juce::Colour(0, 255, 0));
    // 64 is first reported as held, which makes the next report a real release of it while the
    // mouse button is still down.
    report({ 62, 64 });
    report({ 62 });
    EXPECT_EQ(pixel(low(64)), juce::Colour(64, 64, 64));
    mouseUp(low(64));
}

TEST_F(KeyboardScript, FindsTheLastPadPlayerOfANote)
{
    makeKeyboard();
    // With no player registered the answer stays an empty string; the brackets make that visible
    // in the result.
    EXPECT_EQ(run("'[' + kb.findPadByNote(36) + ']'"), "[]");
    PluginEvents& events = *engine().getPluginEvents();
    // Builds a callback that writes its uid only when its own note is asked for. Players share one
    // answer string, so a later match overwrites an earlier one, and a player that does not match
    // leaves it alone.
    auto player = [](std::int8_t note, const char* uid) {
        return [note, uid](std::int8_t asked, std::string& answer) {
            if (asked == note)
                answer = uid;
        };
    };
    auto first = events.findPadByNote.addCallback(player(36, "padsA"));
    auto second = events.findPadByNote.addCallback(player(36, "padsB"));
    auto other = events.findPadByNote.addCallback(player(-56, "padsHigh"));
    EXPECT_EQ(run("kb.findPadByNote(36)"), "padsB");
    // 36 + 256 is 292, whose low byte is 36 again.
    EXPECT_EQ(run("kb.findPadByNote(36 + 256)"), "padsB") << "only the low byte counts";
    // 200 does not fit a signed byte and becomes 200 - 256 = -56, the note the third player was
    // registered with.
    EXPECT_EQ(run("kb.findPadByNote(200)"), "padsHigh") << "the low byte as a signed byte";
    EXPECT_EQ(run("'[' + kb.findPadByNote(37) + ']'"), "[]");
}

// Only the white keys get the group, seven of them between 60 and 71. Unlike in a glissando, the
// new key's note starts before the old one ends, since the release follows from the new key being
// set.
TEST_F(KeyboardScript, ARadioKeyReleasesTheOtherKeysOfItsGroupAndEndsTheirNotes)
{
    makeKeyboard("kb.whiteKey.radioGroup=g\n");
    run("var logged = function(k) { k.whenSet = function() { log('set', k.x); };"
        "  k.whenUnset = function() { log('unset', k.x); }; k.whenChanged = function() { log('changed'); }; };"
        "for (var i = 0; i < whites.length; ++i) logged(whites[i]);");
    click(60);
    EXPECT_EQ(key(60).getValue(), 1.0f) << "a radio key ignores its release";
    EXPECT_EQ(sentToHost(), (Bytes { kNoteOn, 60, 100 }));
    clearLog();
    click(62);
    EXPECT_EQ(key(60).getValue(), 0.0f);
    EXPECT_EQ(key(62).getValue(), 1.0f);
    EXPECT_EQ(sentToHost(), (Bytes { kNoteOn, 62, 100, kNoteOn, 60, 0 })) << "the released key's note ends";
    int sets = 0, unsets = 0, changes = 0;
    for (const std::string& line : logLines()) {
        // rfind with position 0 tests for a prefix, so an "unset:" line is not counted as "set:".
        // The comparison adds 0 or 1.
        sets += line.rfind("set:", 0) == 0;
        unsets += line.rfind("unset:", 0) == 0;
        changes += line == "changed";
    }
    EXPECT_EQ(sets, 1);
    // Five of these six keys were already up. whenUnset runs for them too, but a note-off goes out
    // only for the key that was sounding.
    EXPECT_EQ(unsets, 6) << "every other white key of the group";
    EXPECT_EQ(changes, 0);
    click(64);
    EXPECT_EQ(sentToHost(), (Bytes { kNoteOn, 64, 100, kNoteOn, 62, 0 })) << "only a sounding key ends its note";
}

// Five keys from 48 are the white 48, 50 and 52 and the black 49 and 51. The skin names a strip
// for the white keys only, which is what key 49 is checked for.
TEST_F(KeyboardScript, ReadsItsRangeAndPlacementFromTheItemClass)
{
    addStrip("white.png", 10, 40, 2);
    useSkin("wide.firstNote=48\nwide.numKeys=5\nwide.position=20x30\nwide.whiteKeysSpacing=2\n"
            "wide.whiteKey.backgroundBitmap=white.png\n");
    auto* kb = new Vor::CustomKeyboard("wide");
    root().registerItemOnly(kb);
    root().VSTGUI::CViewContainer::addView(kb);
    EXPECT_EQ(kb->getKeys().size(), 5u);
    EXPECT_EQ(kb->getFirstNote(), 48);
    EXPECT_EQ(kb->getViewSize().getTopLeft(), VSTGUI::CPoint(20, 30));
    EXPECT_EQ(kb->getWhiteKeysSpacing(), 2);
    ASSERT_NE(kb->getKey(50), nullptr);
    EXPECT_EQ(kb->getKey(50)->getViewSize().left - kb->getKey(48)->getViewSize().right, 2);
    ASSERT_NE(kb->getKey(49), nullptr);
    EXPECT_EQ(kb->getKey(49)->getWidth(), 1) << "a key without strip is one pixel square";
}

TEST_F(KeyboardScript, HasItsKeysAndTheirSizeRightAfterInitBeforeItIsAttached)
{
    addStrip("white.png", 10, 40, 2);
    addStrip("black.png", 6, 24, 2);
    useSkin("kb.firstNote=60\nkb.numKeys=12\nkb.position=20x100\n"
            "kb.whiteKey.backgroundBitmap=white.png\nkb.blackKey.backgroundBitmap=black.png\n");
    auto* kb = new Vor::CustomKeyboard("kb");
    kb->init(picojson::value(picojson::object()), std::string(), "kb", &root());
    ASSERT_FALSE(kb->isAttached());
    ASSERT_EQ(kb->getKeys().size(), 12u);
    double keysRight = 0;
    for (VSTGUI::CControl* k : kb->getKeys())
        keysRight = std::max(keysRight, k->getViewSize().right);
    // The keys' rectangles count from the keyboard's own left edge, so the position, 20, is added
    // to the rightmost key edge.
    const VSTGUI::CRect expected(20, 100, 20 + keysRight, 100 + 40);
    EXPECT_EQ(kb->getViewSize(), expected) << "the seven white keys, from its position";
    EXPECT_EQ(kb->getMouseableArea(), expected);

    // A copy of the pointers, so the comparison after attaching fails if the keys were rebuilt or
    // reordered, even with an equal count.
    const std::vector<VSTGUI::CControl*> keys = kb->getKeys();
    root().VSTGUI::CViewContainer::addView(kb);
    EXPECT_EQ(kb->getKeys(), keys) << "attaching keeps the keys";
    EXPECT_EQ(kb->getViewSize(), expected);
}

TEST_F(KeyboardScript, UnderARootWithoutEngineKeysAreSilentButTheirCallbacksRun)
{
    addStrip("white.png", 10, 40, 2);
    useSkin("kb.firstNote=60\nkb.numKeys=5\nkb.position=20x100\nkb.whiteKey.backgroundBitmap=white.png\n");
    playingEngine();
    // Called for its effect: the rig's own root has to be in place before the second one is added
    // to the frame on top of it.
    root();
    // A second root over the rig's one, sharing its script context but no engine.
    auto* bare = new Vudarar::CustomPluginUI(nullptr, nullptr, &engine().getMainTimer());
    bare->VSTGUI::CView::setViewSize(VSTGUI::CRect(0, 0, kEditorWidth, kEditorHeight), false);
    bare->setMouseableArea(bare->getViewSize());
    // The shared context is what lets run() reach the second root, under the global name set next.
    bare->setDukContext(engine().getContext());
    Vudarar::Script::setGlobal(engine().getContext(), "bare", bare);
    frame()->addView(bare);
    run("var quiet = new Keyboard('kb'); bare.registerView(quiet);");
    auto* quiet = dynamic_cast<Vor::CustomKeyboard*>(bare->getControls("kb").front());
    ASSERT_NE(quiet, nullptr);
    bare->VSTGUI::CViewContainer::addView(quiet);
    run("var keys = bare.getControls('kb.whiteKey');"
        "for (var i = 0; i < keys.length; ++i) keys[i].whenSet = function() { log('set'); };");
    clearLog();
    const VSTGUI::CPoint where = pointOf(*quiet->getKey(60), 0.5, 0.85);
    mouseDown(where);
    mouseUp(where);
    EXPECT_EQ(logLines(), std::vector<std::string> { "set" });
    EXPECT_TRUE(sentToHost().empty());
    EXPECT_EQ(quiet->getEvents(), nullptr);
}

class KeyboardSanitized : public KeyboardRig {};

TEST_F(KeyboardSanitized, KeepsItsKeysInsideTheMidiRange)
{
    struct Case {
        const char* skin;
        int first;
        std::size_t keys;
    };
    // The first note is limited to 0..127 and the count to what is left above it: from 120 there
    // is room for 8 of 88 keys, from 127 for one. A first note of -20 becomes 0 and keeps its 30
    // keys, and a negative count gives none.
    const Case cases[] = {
        { "r.firstNote=120\nr.numKeys=88\n", 120, 8 },
        { "r.firstNote=-20\nr.numKeys=30\n", 0, 30 },
        { "r.firstNote=0\nr.numKeys=-3\n", 0, 0 },
        { "r.firstNote=300\nr.numKeys=5\n", 127, 1 },
    };
    addStrip("white.png", 10, 40, 2);
    addStrip("black.png", 6, 24, 2);
    useSkin("r.whiteKey.backgroundBitmap=white.png\nr.blackKey.backgroundBitmap=black.png\n");
    for (const Case& c : cases) {
        useSkin(c.skin);
        auto* kb = new Vor::CustomKeyboard("r");
        kb->init(picojson::value(picojson::object()), std::string(), "r", &root());
        root().VSTGUI::CViewContainer::addView(kb);
        EXPECT_EQ(kb->getFirstNote(), c.first) << c.skin;
        EXPECT_EQ(kb->getKeys().size(), c.keys) << c.skin;
        for (VSTGUI::CControl* k : kb->getKeys())
            EXPECT_TRUE(k->getTag() >= 0 && k->getTag() <= 127) << c.skin;
        // Removes this case's keyboard before the next one is created under the same name.
        kb->destroyNow();
    }
}

// Fires the engine's event once after the script has destroyed the keyboard and once after the
// panel is closed. A subscription that outlived the keyboard would show up as a log line "on:60".
TEST_F(KeyboardSanitized, AReportAfterTheKeyboardIsDestroyedReachesNothing)
{
    makeKeyboard();
    run("kb.notifyNotes = true; kb.whenNoteOn = function(n) { log('on', n); }; kb.destroy();");
    clearLog();
    report({ 60 });
    EXPECT_TRUE(logLines().empty());
    closePanel();
    report({ 61 });
    EXPECT_TRUE(sentToHost().empty());
}

} // namespace
} // namespace Felu::Test
