/*
 * Tests the modulation and pitch wheels as controls that send MIDI when the user or changeValue
 * moves them, but stay silent when a script or the engine sets them. The fixture places wheels by
 * script and has each log its whenChanged calls, so a test can check the value, the bytes for the
 * host and the callbacks separately. Both sentToHost() and the log gather across steps, which is
 * why tests empty them before the step they are about. The later tests cover wheels with no engine
 * behind them, values that are not finite, and engine events after a wheel is gone.
 */
#include "tests/ui/widgets/instrument/PlayingWidgetRig.h"
#include "ui/panel/items/CustomPluginUI.h"
#include "ui/panel/editor/VstEditor.h"
#include "ui/widgets/instrument/CustomModWheel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Control change on channel nibble 3, followed by the controller number and a 7-bit value.
constexpr std::uint8_t kControlChange = 0xB3;
// Pitch bend on the same channel, followed by the low seven bits and then the high seven bits of a
// 14-bit value.
constexpr std::uint8_t kPitchBend = 0xE3;

// Wheels of 40 x 40 at (10, 10) ("mw") and (60, 10) ("pw").
class WheelRig : public PlayingWidgetRig {
public:
    // The skin has to be in place before a wheel is created from it. The three areas do not
    // overlap, so a press at one wheel's centre reaches that wheel alone.
    WheelRig()
    {
        useSkin("mw.position=10x10\nmw.size=40x40\nmw.hasHover=false\n"
                "mw2.position=110x10\nmw2.size=40x40\nmw2.hasHover=false\n"
                "pw.position=60x10\npw.size=40x40\npw.hasHover=false\n");
    }
    // variable names the script global and className the skin entries, so two modulation wheels
    // can exist side by side and be told apart in the log.
    Vor::CustomModWheel& modWheel(const std::string& variable = "mw", const std::string& className = "mw")
    {
        auto* wheel = place<Vor::CustomModWheel>(variable, "Modwheel", className);
        // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_NE(wheel, nullptr);
        run(variable + ".whenChanged = function(v) { log('" + variable + "', v); };");
        return *wheel;
    }
    Vor::CustomPitchWheel& pitchWheel()
    {
        auto* wheel = place<Vor::CustomPitchWheel>("pw", "Pitchwheel", "pw");
        EXPECT_NE(wheel, nullptr);
        run("pw.whenChanged = function(v) { log('pw', v); };");
        return *wheel;
    }
    // A left-button drag from the centre of `view` by `dy` pixels (upwards positive); released
    // unless `release` is false.
    void drag(VSTGUI::CView& view, double dy, bool release = true)
    {
        // Frame coordinates grow downwards, so an upward drag subtracts dy. The full range takes
        // 200 pixels: 60 pixels up move a wheel from 0.5 to 0.8.
        const VSTGUI::CPoint start = centreOf(view);
        mouseDown(start);
        mouseMove({ start.x, start.y - dy });
        if (release)
            mouseUp({ start.x, start.y - dy });
    }
};

class WheelScript : public WheelRig {};

TEST_F(WheelScript, TheModWheelSendsControllerOneOnThePluginChannel)
{
    auto& wheel = modWheel();
    EXPECT_EQ(wheel.getValue(), 0.0f);
    drag(wheel, 200);
    EXPECT_EQ(wheel.getValue(), 1.0f);
    EXPECT_EQ(sentToHost(), (Bytes { kControlChange, 1, 127 }));
    struct Case {
        float value;
        std::uint8_t sent;
    };
    // The value is scaled by 127 and cut off, not rounded: 0.5 gives 63.5 and sends 63, 0.999
    // gives 126.87 and sends 126. Each case differs from the value before it, starting at 1.0 from
    // the drag, because an unchanged value sends nothing.
    const Case cases[] = { { 0.5f, 63 }, { 0.999f, 126 }, { 0.0f, 0 }, { 1.0f, 127 } };
    for (const Case& c : cases) {
        wheel.changeValue(c.value);
        EXPECT_EQ(sentToHost(), (Bytes { kControlChange, 1, c.sent })) << c.value;
    }
    clearLog();
    wheel.changeValue(1.0f);
    EXPECT_TRUE(sentToHost().empty()) << "its current value";
    EXPECT_TRUE(logLines().empty());
}

TEST_F(WheelScript, ThePitchWheelSendsFourteenBitsAndSpringsBack)
{
    auto& wheel = pitchWheel();
    EXPECT_EQ(wheel.getValue(), 0.5f);
    // The button stays down so that the bend of the drag and the spring-back at the release can be
    // checked one after the other.
    drag(wheel, 100, false);
    EXPECT_EQ(sentToHost(), (Bytes { kPitchBend, 0x7F, 0x7F })) << "1.0 sends 16383, not 16384";
    mouseUp(centreOf(wheel));
    // The centre is 8192, or 0x2000, which splits into the low part 0x00 and the high part 0x40.
    EXPECT_EQ(sentToHost(), (Bytes { kPitchBend, 0x00, 0x40 }));
    EXPECT_EQ(wheel.getValue(), 0.5f);

    clearLog();
    drag(wheel, 60, false);
    // Drops the bytes of the drag itself, leaving only what the release causes.
    sentToHost();
    clearLog();
    mouseUp(centreOf(wheel));
    EXPECT_EQ(sentToHost(), (Bytes { kPitchBend, 0x00, 0x40 })) << "released at 0.8: the centre once";
    EXPECT_EQ(logLines(), std::vector<std::string> { "pw:0.5" });
    EXPECT_EQ(wheel.getValue(), 0.5f);

    mouseDown(centreOf(wheel));
    mouseUp(centreOf(wheel));
    EXPECT_TRUE(sentToHost().empty()) << "released at 0.5";

    // A Ctrl click resets the wheel to its default, which is 0 and not the centre. The release
    // then springs back from there, hence two bends.
    mouseDown(centreOf(wheel), VSTGUI::CButtonState(VSTGUI::kLButton | VSTGUI::kControl));
    mouseUp(centreOf(wheel), VSTGUI::CButtonState(VSTGUI::kLButton | VSTGUI::kControl));
    EXPECT_EQ(sentToHost(), (Bytes { kPitchBend, 0x00, 0x00, kPitchBend, 0x00, 0x40 }))
        << "the reset to the default 0, then the spring-back";
    EXPECT_EQ(wheel.getValue(), 0.5f);
}

TEST_F(WheelScript, AScriptValueMovesAWheelWithoutSending)
{
    auto& mod = modWheel();
    auto& pitch = pitchWheel();
    clearLog();
    // Covers both ways a script can set a value. mw is set twice, and the later 0.3 is the one
    // that stays.
    run("mw.value = 0.7; pw.value = 0.2; mw.setValue(0.3);");
    EXPECT_FLOAT_EQ(mod.getValue(), 0.3f);
    EXPECT_FLOAT_EQ(pitch.getValue(), 0.2f);
    EXPECT_TRUE(sentToHost().empty());
    EXPECT_TRUE(logLines().empty());
}

TEST_F(WheelScript, WheelsFollowTheEngineAtTheEditorIdle)
{
    EditorEngine& current = playingEngine();
    // Set before the wheel exists, so the wheel can only have this value from its own setup and
    // not from a later update.
    current.modWheel = 0.25f;
    auto& first = modWheel();
    auto& second = modWheel("mw2", "mw2");
    auto& pitch = pitchWheel();
    EXPECT_FLOAT_EQ(first.getValue(), 0.25f) << "the engine's value at init";
    clearLog();
    // The plug-in owns the editor from here (no window opened).
    auto* editor = new Vudarar::VstEditor(&current);
    current.pitchBend = 0.75f;
    current.modWheel = 0.5f;
    // Passes the two engine values written above on to the wheels. Nothing may be sent or logged
    // here, or following the engine would echo its own values back to the host.
    editor->idle();
    EXPECT_FLOAT_EQ(pitch.getValue(), 0.75f);
    EXPECT_FLOAT_EQ(first.getValue(), 0.5f);
    EXPECT_FLOAT_EQ(second.getValue(), 0.5f);
    EXPECT_TRUE(sentToHost().empty());
    EXPECT_TRUE(logLines().empty());

    first.changeValue(1.0f);
    // The second wheel is still at 0.5, since no idle has run in between, so 1.0 is a change for
    // it as well and is sent again.
    second.changeValue(1.0f);
    EXPECT_EQ(sentToHost(), (Bytes { kControlChange, 1, 127, kControlChange, 1, 127 })) << "both send";
}

TEST_F(WheelScript, ScriptClassesAreKnobs)
{
    struct Case {
        const char* script;
        const char* expected;
    };
    // Each script's last value is compared as text. The "0" is an indexOf result and means that
    // the error message starts with the expected words; a wheel made without a skin name of the
    // rig still has its knob property and start value.
    const Case cases[] = {
        { "try { Modwheel('m'); 'made' } catch (e) { e.message }", "Constructor must be called with new T()." },
        { "try { new Pitchwheel(3); 'made' } catch (e) { e.message.indexOf('Argument 0: expected string') }", "0" },
        { "var m = new Modwheel('m'); typeof m.secondaryArcStart + ',' + m.getValue()", "number,0" },
        { "var p = new Pitchwheel('p'); p.getValue()", "0.5" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.script), c.expected) << c.script;
}

class WheelSanitized : public WheelRig {};

TEST_F(WheelSanitized, AWheelWithoutEngineIsAPlainKnob)
{
    playingEngine();
    root();
    // Has neither engine nor editor, only the timer. It is declared before the wheels and lives to
    // the end of the test, so it outlasts both of them.
    Vudarar::CustomPluginUI bare(nullptr, nullptr, &engine().getMainTimer());
    auto* mod = new Vor::CustomModWheel("mw");
    auto* pitch = new Vor::CustomPitchWheel("pw");
    mod->init(picojson::value(picojson::object()), std::string(), "mw", &bare);
    pitch->init(picojson::value(picojson::object()), std::string(), "pw", &bare);
    mod->changeValue(0.6f);
    pitch->changeValue(0.9f);
    // Ends the edit without a mouse, which is enough to make the pitch wheel spring back from 0.9
    // to 0.5.
    pitch->endEdit();
    EXPECT_FLOAT_EQ(mod->getValue(), 0.6f);
    EXPECT_FLOAT_EQ(pitch->getValue(), 0.5f);
    EXPECT_TRUE(sentToHost().empty());
    engine().getEvents()->modWheelChanged.fire(0.1f);
    EXPECT_FLOAT_EQ(mod->getValue(), 0.6f) << "not subscribed";
    // The wheels were never added to a container, so the test has to give up its own references.
    mod->forget();
    pitch->forget();
}

TEST_F(WheelSanitized, ValuesThatAreNoNumberSendNoBend)
{
    auto& mod = modWheel();
    auto& pitch = pitchWheel();
    mod.changeValue(0.5f);
    sentToHost();
    // NaN compares unequal to any number, so it does not count as the current value. The 63 that
    // is sent is still the one for 0.5.
    mod.changeValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(sentToHost(), (Bytes { kControlChange, 1, 63 })) << "NaN goes on and sends the value read back";
    // The pitch wheel instead ignores NaN and infinity: no bend goes out and it stays at its
    // centre.
    pitch.changeValue(std::numeric_limits<float>::quiet_NaN());
    pitch.changeValue(std::numeric_limits<float>::infinity());
    EXPECT_TRUE(sentToHost().empty());
    EXPECT_EQ(pitch.getValue(), 0.5f);
}

TEST_F(WheelSanitized, AnEngineReportAfterTheWheelIsDestroyedReachesNothing)
{
    modWheel();
    pitchWheel();
    // The references returned above are not kept, as they would dangle after this. Firing both
    // events then shows that neither wheel still listens.
    run("mw.destroy(); pw.destroy();");
    engine().getEvents()->modWheelChanged.fire(0.3f);
    engine().getEvents()->pitchBendChanged.fire(0.3f);
    EXPECT_TRUE(sentToHost().empty());
}

} // namespace
} // namespace Felu::Test
