/*
 * Drives a skinned pad with key-state reports, mouse clicks and learn events, and checks the
 * callbacks it logs and the pixel colour at its centre. PadRig builds the pad with its skin and
 * script handlers, and report() turns one note and velocity into a whole keyboard state and fires
 * it as an event. The tests then read logLines(), pixel() and the pad's own fields, so that the
 * script side and the picture are checked apart. All pads of a test write to one log, which is why
 * most entries carry the variable's name.
 */
#include "tests/ui/widgets/instrument/PlayingWidgetRig.h"
#include "engine/host/PluginEvents.h"
#include "ui/widgets/instrument/CustomPad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

const juce::Colour kGrey(64, 64, 64);
const juce::Colour kGreen(0, 255, 0);

// A 40 x 40 pad "pad" at (50, 50): grey background, green active image "active".
class PadRig : public PlayingWidgetRig {
public:
    Vor::CustomPad& makePad(const std::string& variable = "pad", const std::string& className = "pad")
    {
        addSolid("padbg.png", 40, 40, kGrey);
        addSolid("padon.png", 40, 40, kGreen);
        useSkin(className + ".backgroundBitmap=padbg.png\n" + className + ".position=50x50\n" + className
                + ".active=padon.png\n" + className + ".hasHover=false\n");
        Vor::CustomPad* pad = place<Vor::CustomPad>(variable, "Pad", className);
        EXPECT_NE(pad, nullptr);
        // Two arguments to log() come back joined by a colon, as in "pad:triggered". whenClick and
        // whenRelease log bare words, so a test that compares the whole log fails if a click ever
        // calls them.
        run(variable + ".activeBackground = 'active';" + variable + ".whenTriggered = function() { log('"
            + variable + "', 'triggered'); };" + variable + ".whenReleased = function() { log('" + variable
            + "', 'released'); };" + variable + ".whenSet = function() { log('" + variable + "', 'set'); };"
            + variable + ".whenUnset = function() { log('" + variable + "', 'unset'); };" + variable
            + ".whenPadLearned = function() { log('" + variable + "', 'learned'); };" + variable
            + ".whenClick = function() { log('click'); }; " + variable
            + ".whenRelease = function() { log('release'); };");
        return *pad;
    }
    void report(int note, int velocity)
    {
        // Clearing first leaves at most this one note held. report(36, 0) therefore fires an empty
        // state, which is how the tests release a note.
        state.reset();
        if (velocity > 0)
            state.noteOn(note, velocity);
        engine().getEvents()->keyboardStateChanged.fire(&state);
    }
    // The pad covers 50 to 90 on both axes, so its middle is 70.
    static VSTGUI::CPoint centre() { return { 70, 70 }; }

    Vudarar::MidiKeyboardState state;
};

void expectColour(juce::Colour actual, double r, double g, double b, const char* what)
{
    // Two steps of tolerance absorb the rounding of the alpha blend.
    EXPECT_NEAR(actual.getRed(), r, 2) << what;
    EXPECT_NEAR(actual.getGreen(), g, 2) << what;
    EXPECT_NEAR(actual.getBlue(), b, 2) << what;
}

class PadScript : public PadRig {};

TEST_F(PadScript, LightsWithTheVelocityOfItsHeldNote)
{
    Vor::CustomPad& pad = makePad();
    run("pad.note = 36;");
    EXPECT_EQ(pixel(centre()), kGrey);
    report(36, 64);
    // The velocity is the opacity of the green image over grey: a is about 0.504, so red and blue
    // come to about 32 and green to about 160.
    const double a = 64.0 / 127.0;
    expectColour(pixel(centre()), 64 * (1 - a), 64 * (1 - a) + 255 * a, 64 * (1 - a), "velocity 64");
    EXPECT_FLOAT_EQ(pad.level, 64.0f / 127.0f);
    // The note is still held here, with the same velocity and then another one. Only the change
    // from up to down may log.
    report(36, 64);
    report(36, 100);
    EXPECT_EQ(logLines(), std::vector<std::string> { "pad:triggered" }) << "repeated reports call nothing";
    report(36, 0);
    EXPECT_EQ(logLines(), (std::vector<std::string> { "pad:triggered", "pad:released" }));
    EXPECT_EQ(pixel(centre()), kGrey);

    run("pad.useAlphaVelocity = false;");
    // With alpha scaling on, velocity 10 would give only about 8 percent of green.
    report(36, 10);
    EXPECT_EQ(pixel(centre()), kGreen) << "opaque whatever the velocity";
    EXPECT_TRUE(sentToHost().empty()) << "a pad sends no MIDI";
}

TEST_F(PadScript, WithoutANoteItNeverReacts)
{
    Vor::CustomPad& pad = makePad();
    EXPECT_EQ(run("pad.note"), "-1");
    for (int note : { 0, 36, 127 })
        report(note, 100);
    EXPECT_TRUE(logLines().empty());
    EXPECT_FALSE(pad.triggered);
}

TEST_F(PadScript, ALeftClickSetsAndUnsetsWithoutTheClickCallbacks)
{
    Vor::CustomPad& pad = makePad();
    mouseDown(centre(), VSTGUI::kRButton);
    mouseUp(centre(), VSTGUI::kRButton);
    EXPECT_TRUE(logLines().empty()) << "a right click does nothing";
    EXPECT_FALSE(pad.triggered);
    mouseDown(centre());
    EXPECT_EQ(pixel(centre()), kGreen);
    EXPECT_EQ(run("pad.variant"), "") << "the item's own variant is left alone";
    EXPECT_EQ(pad.getVariant(), Vudarar::VARIANT_SELECTED);
    // Still inside the pad, and a move between press and release must add no entry.
    mouseMove({ 75, 75 });
    mouseUp({ 75, 75 });
    EXPECT_EQ(logLines(), (std::vector<std::string> { "pad:set", "pad:unset" }));
    EXPECT_EQ(pixel(centre()), kGrey);
}

TEST_F(PadScript, AClickOnAHeldPadEndsDarkUntilTheNoteChanges)
{
    Vor::CustomPad& pad = makePad();
    run("pad.note = 40;");
    report(40, 127);
    mouseDown(centre());
    mouseUp(centre());
    EXPECT_FALSE(pad.triggered) << "the instrument still holds 40, but reports come only on changes";
    EXPECT_EQ(pixel(centre()), kGrey);
    // The same note and velocity as before trigger again, because the click left the pad
    // untriggered.
    report(40, 127);
    EXPECT_TRUE(pad.triggered);
}

TEST_F(PadScript, OnlyThePadOfTheLearnedPlayerHearsIt)
{
    makePad("a", "padA");
    makePad("b", "padB");
    run("a.internalPad = 'drums'; b.internalPad = 'bells';");
    EXPECT_EQ(run("a.internalPad"), "drums");
    clearLog();
    engine().getPluginEvents()->padLearned.fire("bells");
    // "bell" is only the beginning of "bells", so the name has to match as a whole.
    engine().getPluginEvents()->padLearned.fire("bell");
    EXPECT_EQ(logLines(), std::vector<std::string> { "b:learned" });
}

TEST_F(PadScript, AnUnknownActiveImageLeavesOnlyTheBackground)
{
    Vor::CustomPad& pad = makePad();
    run("pad.activeBackground = 'missing'; pad.note = 36;");
    EXPECT_EQ(run("pad.activeBackground"), "missing");
    // The note still counts as triggered at full velocity; just the picture has nothing to add.
    report(36, 127);
    EXPECT_TRUE(pad.triggered);
    EXPECT_EQ(pixel(centre()), kGrey);
}

class PadSanitized : public PadRig {};

TEST_F(PadSanitized, NotesOutsideTheMidiRangeReadNoKeyState)
{
    struct Case {
        int set;
        const char* readBack;
    };
    // Notes read back as signed 8-bit values: 200 - 256 = -56 and 383 - 256 = 127, while -5 and
    // -128 fit unchanged.
    const Case cases[] = { { 200, "-56" }, { -5, "-5" }, { -128, "-128" }, { 383, "127" } };
    Vor::CustomPad& pad = makePad();
    for (const Case& c : cases) {
        run("pad.note = " + std::to_string(c.set) + ";");
        EXPECT_EQ(run("pad.note"), c.readBack) << c.set;
        // 72 is what the low seven bits of 200 give, so a pad that masked the note instead of
        // rejecting it would trigger here.
        for (int note : { 0, 72, 127 })
            report(note, 100);
        // Releases everything, so that each case starts with no key held and the one valid note
        // logs its release.
        report(0, 0);
    }
    EXPECT_EQ(logLines(), (std::vector<std::string> { "pad:triggered", "pad:released" }))
        << "only 383 (127) is a note";
    EXPECT_FALSE(pad.triggered);
}

TEST_F(PadSanitized, AReportAfterThePadIsDestroyedReachesNothing)
{
    makePad();
    run("pad.note = 36; pad.destroy();");
    // Both events a pad listens to are fired after its end; a subscription left behind would call
    // into a destroyed pad.
    report(36, 100);
    engine().getPluginEvents()->padLearned.fire("");
    EXPECT_TRUE(logLines().empty());
}

} // namespace
} // namespace Felu::Test
