// Instrument widgets in the front end over a copy of the factory content, with a
// test panel script added: the engine renders blocks with the editor open, and the
// widgets follow (and play) what the instrument does.

#include "engine/modules/oscillators/OmbraKOsc.h"
#include "framework/midi/MidiEventHelpers.h"
#include "tests/support/ui/FrontEndRig.h"
#include "tests/support/ui/SkinFixtures.h"
#include "tests/support/ui/ToolkitRender.h"
#include "ui/skin/GuiProperties.h"
#include "ui/widgets/instrument/CustomKeyboard.h"
#include "ui/widgets/instrument/CustomWaveformDisplayer.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>
#include <picojson.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

constexpr int kBlocksPerTick = 6; // about one meter period (33 ms) at 48 kHz
// Milliseconds of UI time per turn, kept in step with kBlocksPerTick so that sound and panel
// advance together.
constexpr int kMeterTick = 33;
// Milliseconds to advance for the editor's idle to run and bring the widgets up to date.
constexpr int kEditorIdle = 50;
namespace InstrumentWidgetsOnTheFrontEndTestHelpers {
constexpr std::uint8_t kNoteOn = 0x90;
} // namespace InstrumentWidgetsOnTheFrontEndTestHelpers
constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNote = 60;
constexpr std::uint8_t kVelocity = 100;
// A decaying tail need not reach exact zero, so anything below this level counts as silence.
constexpr double kSilentLevel = 0.01;
constexpr int kTailTicks = 300; // 10 s of release and tail at most
constexpr const char* kOscillatorUid = "osc1"; // the Ombra-K of the initial preset
const VSTGUI::CColor kNoInk(0, 0, 0, 0); // the waveform has no background

// Opens the front end on a private copy of the factory content. Scripts, skins and the description
// are files in that copy, so a test writes them all before openAndResume().
class InstrumentWidgetsOnTheFrontEnd : public FrontEndRig {
protected:
    // The factory content with `script` as an added panel script and `skin` as an added
    // property file; the white and black key strips (10 x 40 and 6 x 24, two frames) beside it.
    void useFactoryContentWith(const std::string& script, const std::string& skin = {})
    {
        // The path is kept because describeMidiOut() edits the same copy, which makes this call
        // the first step of a test.
        contentCopy = useFactoryContent();
        const std::filesystem::path ui = contentCopy / "ui";
        std::filesystem::create_directories(ui / "scripts");
        // The stream is a temporary, so the file is closed and complete at the end of the
        // statement.
        std::ofstream(ui / "scripts" / "zz-instrument-widgets-test.js") << script;
        // Without a skin the key strips are not written either; a script that shows keys has to
        // pass one.
        if (skin.empty())
            return;
        std::ofstream(ui / "zz-instrument-widgets-test.properties") << skin;
        writeStrip(ui, "e2e-white.png", 10, 40);
        writeStrip(ui, "e2e-black.png", 6, 24);
    }

    // The copy's plug-in description with "hasMidiOut", so that the plug-in makes the
    // queues the panel's keys send their notes through (the factory one has none).
    void describeMidiOut()
    {
        const std::filesystem::path path = contentCopy / "pluginDescription.json";
        std::ifstream in(path);
        picojson::value description;
        const std::string error = picojson::parse(description, in);
        // In a helper, a failed ASSERT leaves only the helper and not the calling test.
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_TRUE(description.is<picojson::object>());
        description.get<picojson::object>()["hasMidiOut"] = picojson::value(true);
        // Closed before the same path is opened for writing.
        in.close();
        std::ofstream(path) << description.serialize(true);
    }

    // A host event list for the next block (kept alive until then, as a host does).
    void hostNote(std::uint8_t status, std::uint8_t velocity)
    {
        // Both structures start from zero and describe one event for kNote; only the status and
        // the velocity differ between calls.
        hostEvent = VstMidiEvent {};
        Vudarar::makeVstMidiEvent(hostEvent, status, kNote, velocity, 0, 0);
        hostEvents = VstEvents {};
        hostEvents.numEvents = 1;
        hostEvents.events[0] = reinterpret_cast<VstEvent*>(&hostEvent);
        engine().processEvents(&hostEvents);
    }

    // stod throws on text such as "undefined", so a wrong expression fails the test instead of
    // yielding a number.
    double number(const std::string& expression) { return std::stod(eval(expression)); }

    std::filesystem::path contentCopy;
    VstMidiEvent hostEvent {};
    VstEvents hostEvents {};

private:
    static void writeStrip(const std::filesystem::path& ui, const std::string& name, int width, int frameHeight)
    {
        // One frame for each colour: grey first, then green.
        const std::string png
            = pngStripBytes(width, frameHeight, { juce::Colour(64, 64, 64), juce::Colour(0, 255, 0) });
        const std::filesystem::path path = ui / (Vudarar::GuiProperties::scaleFolder + name);
        // The strips go below the scale folder, which may not exist yet in the copy.
        std::filesystem::create_directories(path.parent_path());
        // Binary mode keeps the PNG bytes free of newline translation.
        std::ofstream(path, std::ios::binary).write(png.data(), static_cast<std::streamsize>(png.size()));
    }
};

TEST_F(InstrumentWidgetsOnTheFrontEnd, TheOutputMeterRisesWithAHeldNoteAndFallsAfterItsTail)
{
    useFactoryContentWith("var m;"
                          "function main() { m = new VuMeter('m'); window.addView(m);"
                          " m.provider = 'plugin.output'; log('main'); }");
    openAndResume();
    ASSERT_EQ(logLines(), std::vector<std::string> { "main" });
    ASSERT_EQ(eval("m.provider"), "plugin.output");

    hostNote(InstrumentWidgetsOnTheFrontEndTestHelpers::kNoteOn, kVelocity);
    float heard = 0.0f;
    for (int tick = 0; tick < 4; ++tick) {
        // Sound is rendered before the UI time moves, so the meter's tick finds fresh blocks. The
        // loudest result of the four turns is kept.
        heard = std::max(heard, renderBlocks(kBlocksPerTick));
        advance(kMeterTick);
    }
    // Asserted first, because a meter reading means nothing if the instrument was silent.
    ASSERT_GT(heard, 0.0f) << "the held note sounds";
    EXPECT_GT(number("m.getValue()"), 0.0) << "the meter shows the held note";

    hostNote(kNoteOff, 0);
    int ticks = 0;
    // Stops at the first quiet reading or after 300 turns, about 9.9 s, so a note that hangs fails
    // the check below instead of looping for ever.
    while (ticks < kTailTicks && number("m.getValue()") >= kSilentLevel) {
        renderBlocks(kBlocksPerTick);
        advance(kMeterTick);
        ++ticks;
    }
    EXPECT_LT(number("m.getValue()"), kSilentLevel) << "after " << ticks << " ticks of release and tail";
    expectNoAlert();
}

TEST_F(InstrumentWidgetsOnTheFrontEnd, AClickedKeyPlaysTheInstrumentAndLightsFromItsState)
{
    // Twelve keys from note 60 make one octave, and kNote is its first key, a white one.
    useFactoryContentWith("var kb, wheel;"
                          "function main() { kb = new Keyboard('kb'); window.addView(kb);"
                          " wheel = new Modwheel('wheel'); window.addView(wheel); log('main'); }",
                          "kb.firstNote=60\nkb.numKeys=12\nkb.position=20x100\n"
                          "kb.whiteKey.backgroundBitmap=e2e-white.png\nkb.whiteKey.hasHover=false\n"
                          "kb.blackKey.backgroundBitmap=e2e-black.png\nkb.blackKey.hasHover=false\n");
    // The description is changed before engine() is used below and before the editor opens.
    describeMidiOut();
    engine().useInstrumentKeyboard = true;
    openAndResume();
    ASSERT_EQ(logLines(), std::vector<std::string> { "main" });
    const auto found = root()->getControls("kb");
    ASSERT_EQ(found.size(), 1u);
    auto* keyboard = dynamic_cast<Vor::CustomKeyboard*>(found.front());
    ASSERT_NE(keyboard, nullptr);
    ASSERT_EQ(root()->getControls("wheel").size(), 1u);
    VSTGUI::CControl* key = keyboard->getKey(kNote);
    ASSERT_NE(key, nullptr);
    const Vudarar::MidiKeyboardState* state = engine().getKeyboardState();
    ASSERT_NE(state, nullptr);
    // The two states must differ, or the lit key could come from the engine's own keyboard instead
    // of the instrument.
    ASSERT_NE(state, &engine().keyboard) << "the instrument's own state";

    advance(kEditorIdle);
    EXPECT_LT(renderBlocks(kBlocksPerTick), kSilentLevel) << "quiet before the click";
    // Low on the white key, below the black keys.
    const VSTGUI::CRect rect = key->getViewSize();
    // 0.85 of the 40 pixel white key is 34 pixels down, clear of the 24 pixel black keys.
    VSTGUI::CPoint press(rect.left + rect.getWidth() / 2, rect.top + rect.getHeight() * 0.85);
    // Converts the point in place from the key's coordinates to the frame's; the release further
    // down uses it again.
    key->localToFrame(press);
    mouseDown(press);
    EXPECT_EQ(key->getValue(), 1.0f) << "the press reaches the key";
    // The note travels through a queue to the audio side, so a block has to be rendered before the
    // state shows it.
    renderBlocks(1);
    EXPECT_TRUE(state->isKeyDown(kNote)) << "held after the next block";
    key->setValue(0.0f); // what the idle shows comes from the state only
    advance(kEditorIdle);
    EXPECT_EQ(key->getValue(), 1.0f) << "lit at the following idle";
    EXPECT_GT(renderBlocks(2 * kBlocksPerTick), 0.0f) << "the instrument sounds the key";

    mouseUp(press);
    renderBlocks(1);
    EXPECT_FALSE(state->isKeyDown(kNote)) << "released after the next block";
    advance(kEditorIdle);
    EXPECT_EQ(key->getValue(), 0.0f);
    expectNoAlert();
}

TEST_F(InstrumentWidgetsOnTheFrontEnd, AWaveformShowsTheInitialOscillatorAndRedrawsItsNewShapeOnRefresh)
{
    useFactoryContentWith(std::string("var w;"
                                      "function main() { w = new Waveform('wave'); w.sampleSource = '")
                              + kOscillatorUid + "'; window.addView(w); log('main'); }",
                          "wave.position=0x0\nwave.size=200x100\nwave.curveColor=#00FF00\n");
    openAndResume();
    ASSERT_EQ(logLines(), std::vector<std::string> { "main" });
    const auto found = root()->getControls("wave");
    ASSERT_EQ(found.size(), 1u);
    auto* waveform = dynamic_cast<Vor::CustomWaveformDisplayer*>(found.front());
    ASSERT_NE(waveform, nullptr);
    ASSERT_EQ(eval("w.sampleSource"), kOscillatorUid);
    auto* oscillator = dynamic_cast<Vor::Osc::OmbraKOsc*>(engine().findPluginByUid(kOscillatorUid));
    ASSERT_NE(oscillator, nullptr) << "the initial preset's oscillator";
    advance(kEditorIdle);

    // The script gives an origin and a size, while CRect takes edges. The skin puts the view at
    // 0x0, so these numbers also serve as pixel positions in the rendered image.
    const VSTGUI::CRect canvas(number("w.canvasX"), number("w.canvasY"), number("w.canvasX") + number("w.canvasWidth"),
                               number("w.canvasY") + number("w.canvasHeight"));
    // An empty canvas would leave the ink count and the pixel loop below with nothing to look at.
    ASSERT_GT(canvas.getWidth(), 0.0);
    ASSERT_GT(canvas.getHeight(), 0.0);
    const juce::Image before = renderView(*waveform);
    EXPECT_GT(inkCount(before, canvas, kNoInk), 0) << "the curve is drawn";

    const int shape = Vor::Osc::OmbraKOsc::kFirstShape;
    // Jumps to the far end of the range: 0.3 becomes 1 and 0.5 becomes 0, so the shape moves by at
    // least half the range.
    const float other = oscillator->getParameter(shape) < 0.5f ? 1.0f : 0.0f;
    oscillator->setParameter(shape, other);
    // The parameter was set on the oscillator directly, so the script asks for the redraw and the
    // idle lets it happen.
    eval("w.refresh()");
    advance(kEditorIdle);
    const juce::Image after = renderView(*waveform);
    // Without this check a waveform that went blank would pass as a changed one.
    EXPECT_GT(inkCount(after, canvas, kNoInk), 0);
    int changed = 0;
    // Compares whole pixels inside the canvas, leaving out the right and bottom edges.
    for (int y = static_cast<int>(canvas.top); y < static_cast<int>(canvas.bottom); ++y)
        for (int x = static_cast<int>(canvas.left); x < static_cast<int>(canvas.right); ++x)
            changed += before.getPixelAt(x, y) != after.getPixelAt(x, y) ? 1 : 0;
    EXPECT_GT(changed, 0) << "the new shape's curve is drawn";
    expectNoAlert();
}

} // namespace
} // namespace Felu::Test
