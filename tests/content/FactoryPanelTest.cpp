// The factory panel (content/data.mvcz/ui) on the headless editor harness, over a copy
// of the factory content: its layout, its preset menu, what one meter tick redraws, the
// keyboard's notes, gestures and closing, and an audio path that never allocates and keeps
// sounding while the panel ticks.

#include "tests/content/FactoryPanelRig.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/FactoryPanelGeometry.h"
#include "tests/support/SignalLevels.h"
#include "tests/support/ui/ToolkitRender.h"
#include "ui/panel/text/CustomDropDownMenu.h"
#include "ui/panel/text/CustomEditableVectorBox.h"
#include "ui/panel/text/CustomParameterDisplayer.h"
#include "ui/widgets/instrument/CustomKeyboard.h"
#include "ui/widgets/instrument/CustomWaveformDisplayer.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace Felu::Test {
namespace {

using VSTGUI::CPoint;
using VSTGUI::CRect;

// The step given to advance() when a test wants one meter redraw. It is shorter than kEditorIdle,
// so an idle step also spans a whole meter tick.
constexpr int kMeterTick = 33;
namespace FactoryPanelTestHelpers {
constexpr int kEditorIdle = 50;
} // namespace FactoryPanelTestHelpers
constexpr int kBlocksPerTick = 6; // about one meter period at 48 kHz
// The held note's reference peak is measured over these blocks, and the later level limits are
// shares of that peak.
constexpr int kWarmUpBlocks = 8;
// At six blocks a tick this is about 66 ticks of sound, a little more than the 60 UI rounds. The
// audio thread runs at its own speed and not by advance(), so the UI loop also stops when the
// audio is finished.
constexpr int kAudioBlocks = 400;
// A block's peak beside the panel lies within 12 dB of the held note's: a second note may
// join it, and its envelope settles from the attack.
constexpr float kHeldNoteQuietestShare = 0.25f;
// With a held peak of 0.2, blocks between 0.05 and 0.8 pass.
constexpr float kHeldNoteLoudestShare = 4.0f;
// A peak of absolute values cannot be negative, so this mark falls below the quietest level
// allowed and the block is counted as off without a separate check.
constexpr float kNotFinitePeak = -1.0f; // what a block with a sample that is not finite records
constexpr int kUiRounds = 60;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kNote = 60;
constexpr std::uint8_t kVelocity = 100;
constexpr const char* kOtherPreset = "Wavetable";
constexpr const char* kThirdPreset = "Init";
// Colours the skin fills with, exactly (aliased fills).
const juce::Colour kBackgroundColour(28, 32, 38);
const juce::Colour kControlColour(58, 67, 80);
// Used when the waveform view is rendered by itself. In an image of the whole panel the skin's
// background lies behind the curve, so kBackgroundInk takes its place there.
const VSTGUI::CColor kNoInk(0, 0, 0, 0); // the waveform has no background
const VSTGUI::CColor kBackgroundInk(kBackgroundColour.getRed(), kBackgroundColour.getGreen(),
                                    kBackgroundColour.getBlue(), kBackgroundColour.getAlpha());

// One layout run: how many parameters are appended to the factory table, and the editor scale to
// open at.
struct LayoutCase {
    int appended;
    double scale;
};

// Lets googletest name the case in its output as, for example, "3 appended, scale 1.5" instead of
// printing raw bytes.
std::ostream& operator<<(std::ostream& out, const LayoutCase& c)
{
    return out << c.appended << " appended, scale " << c.scale;
}

// The comparisons are strict, so items that only share an edge do not overlap: one ending at x =
// 100 and one starting at x = 100 are neighbours, while a start at 99 would collide.
bool overlap(const CRect& a, const CRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string describe(const CRect& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + ","
        + std::to_string(r.bottom) + ")";
}

// Names a view in failure messages. The cast gives null for a view that is no panel item, and "?"
// stands in, so a plain toolkit view in the background panel can still be reported.
std::string classOf(VSTGUI::CView* view)
{
    auto* item = dynamic_cast<Vudarar::CustomPanelItem*>(view);
    return item != nullptr ? item->getClassName() : "?";
}

class FactoryPanelLayout : public FactoryPanelRig, public testing::WithParamInterface<LayoutCase> {};

// The content copy, the appended parameters and the scale must all be in place before
// openEditor(), because the panel is laid out from them. The expected count and size come from the
// same files, so a changed factory table needs no change here.
TEST_P(FactoryPanelLayout, EveryItemLiesInsideTheEditorAndNoneOverlaps)
{
    const LayoutCase c = GetParam();
    copyContent();
    appendParameters(c.appended);
    // At scale 1.0 no configuration is written, so those cases also hold the editor's default
    // scale to 1 through the size checks below.
    if (c.scale != 1.0)
        useEditorScale(c.scale);
    const int parameters = numParameters();
    // The expected size drops fractions as a whole-pixel editor must: a described width of 801 at
    // scale 1.5 gives 1201.5 and so 1201. Rounding to nearest here would ask for one pixel more.
    const double width = std::trunc(descriptionInt("editorWidth") * c.scale);
    const double height = std::trunc(descriptionInt("editorHeight") * c.scale);
    ASSERT_TRUE(openEditor());
    ASSERT_NE(root(), nullptr);
    expectNoAlert();

    EXPECT_EQ(frame()->getViewSize().getWidth(), width);
    EXPECT_EQ(frame()->getViewSize().getHeight(), height);
    EXPECT_EQ(root()->getViewSize(), CRect(0, 0, width, height)) << "the panel fills the editor";
    const std::vector<VSTGUI::CView*> views = panelViews();
    // Without this the loop below would pass on a panel that holds nothing, or whose background
    // item was not found, since panelViews() returns an empty list for both.
    ASSERT_FALSE(views.empty());
    for (std::size_t i = 0; i < views.size(); ++i) {
        const CRect a = views[i]->getViewSize();
        EXPECT_GT(a.getWidth(), 0.0) << classOf(views[i]);
        EXPECT_GT(a.getHeight(), 0.0) << classOf(views[i]);
        EXPECT_TRUE(a.left >= 0 && a.top >= 0 && a.right <= width && a.bottom <= height)
            << classOf(views[i]) << " " << describe(a) << " outside the editor";
        // Starting at i + 1 compares each pair once and never a view with itself: three views give
        // the pairs 0-1, 0-2 and 1-2.
        for (std::size_t j = i + 1; j < views.size(); ++j)
            EXPECT_FALSE(overlap(a, views[j]->getViewSize()))
                << classOf(views[i]) << " " << describe(a) << " overlaps " << classOf(views[j]) << " "
                << describe(views[j]->getViewSize());
    }

    // A control, a label and a value per parameter; the control centred on the cell rule.
    EXPECT_EQ(root()->getControls(kKnobClass).size() + root()->getControls(kButtonClass).size(),
              static_cast<std::size_t>(parameters));
    EXPECT_EQ(root()->getControls(kLabelClass).size(), static_cast<std::size_t>(parameters));
    EXPECT_EQ(root()->getControls(kValueClass).size(), static_cast<std::size_t>(parameters));
    for (int i = 0; i < parameters; ++i) {
        VSTGUI::CControl* control = controlOf(i);
        ASSERT_NE(control, nullptr) << i;
        // The engine's step count decides which control is expected. Of the appended parameters
        // the last has two steps, so with three appended the first two must be knobs and the third
        // a button.
        const bool twoSteps = engine().getParameterNumSteps(i) == 2;
        EXPECT_EQ(classOf(control), twoSteps ? kButtonClass : kKnobClass) << i;
        const FactoryPanelGeometry::Point centre = FactoryPanelGeometry::controlCentre(i, c.scale);
        const CRect rect = control->getViewSize();
        // Half the size is cut to whole pixels before it is added, so a control 21 wide has its
        // centre 10 from its left edge. The tolerance of 0.5 leaves no room for a shift of a whole
        // pixel.
        EXPECT_NEAR(rect.left + std::trunc(rect.getWidth() / 2), centre.x, 0.5) << i;
        EXPECT_NEAR(rect.top + std::trunc(rect.getHeight() / 2), centre.y, 0.5) << i;
    }
    // item() returns null when a class has no item and also when it has several, so a non-null
    // result means exactly one.
    for (const char* single : { kPresetsClass, kWaveClass, kKeyboardClass, kBackgroundClass })
        EXPECT_NE(item(single), nullptr) << single;
    EXPECT_EQ(root()->getControls(kMeterClass).size(), 2u) << "one per output channel";
}

// The factory table alone, then three more parameters to make the cell grid grow, then the grown
// grid at a fractional scale, where rounding could make neighbours collide.
INSTANTIATE_TEST_SUITE_P(FactoryPanel, FactoryPanelLayout,
                         testing::Values(LayoutCase { 0, 1.0 }, LayoutCase { 3, 1.0 }, LayoutCase { 3, 1.5 }));

class FactoryPanelTextFit : public FactoryPanelRig, public testing::WithParamInterface<double> {};

// Every factory label shows whole, and every value text of the loaded preset fits its box,
// which lies inside its cell.
TEST_P(FactoryPanelTextFit, EveryLabelAndValueTextFitsItsCellWhole)
{
    const double scale = GetParam();
    copyContent();
    if (scale != 1.0)
        useEditorScale(scale);
    ASSERT_TRUE(openEditor());
    advance(FactoryPanelTestHelpers::kEditorIdle);
    // Scaled by the helper that the geometry rules share, so the limit grows with the editor: the
    // boxes are held to the cell of the scale under test, not to that of scale 1.
    const double cellWidth = FactoryPanelGeometry::scaled(FactoryPanelGeometry::kCellWidth, scale);
    for (const char* className : { kLabelClass, kValueClass }) {
        const auto boxes = root()->getControls(className);
        ASSERT_EQ(boxes.size(), static_cast<std::size_t>(numParameters())) << className;
        for (Vudarar::CustomPanelItem* item : boxes) {
            auto* box = dynamic_cast<Vudarar::CustomEditableVectorBox*>(item);
            ASSERT_NE(box, nullptr) << className;
            const std::string text = box->getText();
            const CRect rect = box->getView()->getViewSize();
            EXPECT_LE(rect.getWidth(), cellWidth) << className << " " << text;
            // Compared as a std::string because two const char pointers would compare addresses,
            // not text. Values are left out of this check: a parameter that drives nothing in the
            // preset has no value text.
            if (className == std::string(kLabelClass)) {
                EXPECT_FALSE(text.empty()) << "every label names its parameter";
            }
            // Together with the width check above this bounds the text by the cell: the text is no
            // wider than its box, and the box no wider than the cell.
            EXPECT_LE(box->getStringWidth(text), rect.getWidth())
                << className << " \"" << text << "\" is " << box->getStringWidth(text) << " px wide in a "
                << rect.getWidth() << " px box at scale " << scale;
        }
    }
    expectNoAlert();
}

INSTANTIATE_TEST_SUITE_P(FactoryPanel, FactoryPanelTextFit, testing::Values(1.0, 2.0));

class FactoryPanel : public FactoryPanelRig {
protected:
    // Runs before each test body, so a test can still add presets to the copy before it calls
    // openEditor().
    void SetUp() override { copyContent(); }

    // A frame point at the centre of `view`.
    static CPoint centreOf(VSTGUI::CView* view)
    {
        // A view's size is given in its parent's coordinates, so the parent does the conversion to
        // the frame. A view at left 100 and 40 wide gives x = 120 in the parent, to which the
        // parent's own position is then applied.
        const CRect rect = view->getViewSize();
        CPoint centre(rect.left + rect.getWidth() / 2, rect.top + rect.getHeight() / 2);
        view->getParentView()->localToFrame(centre);
        return centre;
    }

    // Null when the panel has no preset item, more than one, or one of another type. Tests assert
    // on it before they use it.
    Vudarar::CustomDropDownMenu* presetMenu()
    {
        return dynamic_cast<Vudarar::CustomDropDownMenu*>(item(kPresetsClass));
    }

    // Returns the first entry with the title, or -1 when there is no such entry or no menu. Tests
    // also pass the result to loadPreset(), which relies on the menu listing the presets in the
    // expansion's order.
    std::int32_t entryIndex(const std::string& title)
    {
        Vudarar::CustomDropDownMenu* menu = presetMenu();
        for (std::int32_t i = 0; menu != nullptr && i < static_cast<std::int32_t>(menu->entries.getEntryCount()); ++i)
            if (menu->getEntry(i) == title)
                return i;
        return -1;
    }
};

TEST_F(FactoryPanel, DrawsTheSkinBackgroundAndTheControlColourAtEachControlCentre)
{
    ASSERT_TRUE(openEditor());
    advance(FactoryPanelTestHelpers::kEditorIdle);
    const juce::Image image = render();
    const int width = descriptionInt("editorWidth");
    const int height = descriptionInt("editorHeight");
    ASSERT_EQ(image.getWidth(), width);
    ASSERT_EQ(image.getHeight(), height);
    // Samples are taken two pixels in from the edges. The last pixel of a row is width - 1, so in
    // an image 800 wide the right corner is read at x = 797.
    constexpr int kInset = 2;
    for (const auto& corner : { CPoint(kInset, kInset), CPoint(width - 1 - kInset, kInset),
                                CPoint(kInset, height - 1 - kInset), CPoint(width - 1 - kInset, height - 1 - kInset) })
        EXPECT_EQ(image.getPixelAt(static_cast<int>(corner.x), static_cast<int>(corner.y)), kBackgroundColour)
            << corner.x << "," << corner.y;
    for (int i = 0; i < numParameters(); ++i) {
        // Two samples per cell: the control's centre must show the control colour and a point just
        // inside the cell's corner the background. A control drawn too large or in the wrong place
        // fails one of them.
        const FactoryPanelGeometry::Point centre = FactoryPanelGeometry::controlCentre(i);
        EXPECT_EQ(image.getPixelAt(centre.x, centre.y), kControlColour) << i;
        const FactoryPanelGeometry::Point between = FactoryPanelGeometry::cellOrigin(i);
        EXPECT_EQ(image.getPixelAt(between.x + kInset, between.y + kInset), kBackgroundColour) << i;
    }
    // The initial oscillator's curve, once the panel is shown.
    Vudarar::CustomPanelItem* waveform = item(kWaveClass);
    ASSERT_NE(waveform, nullptr);
    EXPECT_GT(inkCount(image, waveform->getView()->getViewSize(), kBackgroundInk), 0);
    expectNoAlert();
}

TEST_F(FactoryPanel, APresetChosenInTheMenuLoadsAndTheMenuFollowsEveryLoad)
{
    ASSERT_TRUE(openEditor());
    Vudarar::CustomDropDownMenu* menu = presetMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(eval("plugin.programName"), "Init");
    EXPECT_EQ(menu->current, entryIndex("Init")) << "the loaded preset is selected at the open";
    const std::int32_t chosen = entryIndex(kOtherPreset);
    ASSERT_GE(chosen, 0) << "the factory presets are listed";

    // The answer is set before the click, because the click opens the menu and takes it.
    menus.choose({}, chosen);
    mouseDown(centreOf(menu));
    mouseUp(centreOf(menu));
    advance(FactoryPanelTestHelpers::kEditorIdle);
    EXPECT_EQ(eval("plugin.programName"), kOtherPreset);
    EXPECT_EQ(eval("plugin.getOscillator('wt1').pluginKey"), "@WTOSC") << "the preset's oscillator";
    EXPECT_EQ(menu->current, chosen);
    EXPECT_EQ(menu->getText(), kOtherPreset);
    // After the load the panel must agree with the engine for every parameter: the control's value
    // with the parameter's, and the text of each bound value box with the engine's display text.
    // The value box is picked out by type, since it shares the tag with the knob or button.
    for (int i = 0; i < numParameters(); ++i) {
        VSTGUI::CControl* control = controlOf(i);
        ASSERT_NE(control, nullptr) << i;
        EXPECT_FLOAT_EQ(control->getValue(), engine().getParameter(i)) << i;
        char display[EngineVst::kParameterDisplayCapacity] = {};
        engine().getParameterDisplay(i, display);
        for (VSTGUI::CControl* bound : root()->getBoundControls(i)) {
            if (auto* value = dynamic_cast<Vudarar::CustomParameterDisplayer*>(bound)) {
                EXPECT_EQ(value->getText(), display) << i;
            }
        }
    }
    auto* waveform = dynamic_cast<Vor::CustomWaveformDisplayer*>(item(kWaveClass));
    ASSERT_NE(waveform, nullptr);
    EXPECT_EQ(waveform->getSampleSource(), "wt1") << "the first oscillator of the layer";

    // A load from elsewhere: the preset notification selects it in the menu.
    const std::int32_t third = entryIndex(kThirdPreset);
    ASSERT_GE(third, 0);
    // This load does not pass through the menu, so the selection can only follow if the panel
    // reacts to the preset change itself.
    eval("plugin.project.getExpansion(0).loadPreset(" + std::to_string(third) + ")");
    advance(FactoryPanelTestHelpers::kEditorIdle);
    EXPECT_EQ(eval("plugin.programName"), kThirdPreset);
    EXPECT_EQ(menu->current, third);
    expectNoAlert();
}

TEST_F(FactoryPanel, EveryFactoryPresetLoadsWithoutAlertAndTheWaveformFollowsItsFirstOscillator)
{
    // Two more: an oscillator under another uid, behind a second layer; a layer without oscillator.
    std::ofstream(contentCopy / "presets" / "Zz Renamed.mvcp")
        << R"({"path":"@VorInstrument","uid":"instrument","programName":"Zz Renamed","layers":[)"
           R"({"path":"@VorLayer","uid":"lower","instanceName":"Lower","oscs":[)"
           R"({"path":"@OmbraKOsc","uid":"tone7","instanceName":"Tone"},{"path":"@OmbraKOsc","uid":"a0"}]},)"
           R"({"path":"@VorLayer","uid":"upper","instanceName":"Upper","oscs":[{"path":"@OmbraKOsc","uid":"b1"}]}]})";
    // This layer has no "oscs" entry at all. Reading the missing key below gives a JSON null,
    // which is no array, so the expected sample source is empty.
    std::ofstream(contentCopy / "presets" / "Zz Silent.mvcp")
        << R"({"path":"@VorInstrument","uid":"instrument","programName":"Zz Silent","layers":[)"
           R"({"path":"@VorLayer","uid":"layer1","instanceName":"Layer 1"}]})";
    ASSERT_TRUE(openEditor());
    Vudarar::CustomDropDownMenu* menu = presetMenu();
    auto* waveform = dynamic_cast<Vor::CustomWaveformDisplayer*>(item(kWaveClass));
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(waveform, nullptr);
    const auto count = static_cast<std::int32_t>(menu->entries.getEntryCount());
    // eval() returns text, so the count is turned into text for the comparison. Equal counts let
    // the loop use one index for both the menu entry and the preset.
    ASSERT_EQ(std::to_string(count), eval("plugin.project.getExpansion(0).numPresets"));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string title = menu->getEntry(i);
        eval("plugin.project.getExpansion(0).loadPreset(" + std::to_string(i) + ")");
        advance(FactoryPanelTestHelpers::kEditorIdle);
        EXPECT_EQ(eval("plugin.programName"), title);
        EXPECT_EQ(menu->current, i) << title;
        // The first layer by uid, its first oscillator in the preset's order.
        const picojson::value preset = readJson(contentCopy / "presets" / (title + ".mvcp"));
        // Finds the smallest layer uid by string order. For "Zz Renamed" the layer "lower" is
        // taken first and "upper" is skipped as greater. Its oscillators are not sorted, so
        // "tone7" is expected although "a0" would sort before it.
        std::string firstLayer;
        std::string expected;
        for (const picojson::value& layer : preset.get("layers").get<picojson::array>()) {
            const std::string uid = layer.get("uid").to_str();
            if (!firstLayer.empty() && uid >= firstLayer)
                continue;
            firstLayer = uid;
            const picojson::value& oscillators = layer.get("oscs");
            expected = oscillators.is<picojson::array>() && !oscillators.get<picojson::array>().empty()
                ? oscillators.get<picojson::array>().front().get("uid").to_str()
                : std::string();
        }
        EXPECT_EQ(waveform->getSampleSource(), expected) << title;
        // A curve exactly when the oscillator offers a waveform (a noise source has none).
        const CRect whole(0, 0, waveform->getViewSize().getWidth(), waveform->getViewSize().getHeight());
        // A hidden waveform counts as no ink. The view is rendered by itself, so the counted area
        // starts at 0,0 and not at the view's place in the panel.
        const int ink = waveform->isVisible() ? inkCount(renderView(*waveform), whole, kNoInk) : 0;
        // Compares two truth values, so it fails both ways: for a missing curve when there is a
        // waveform, and for a leftover curve from the preset before when there is none.
        EXPECT_EQ(ink > 0, !expected.empty() && waveform->getNumProviderSamples() > 0) << title;
        // These two must draw something. The comparison above would also hold if no oscillator
        // ever offered samples.
        if (title == kOtherPreset || title == kThirdPreset) {
            EXPECT_GT(ink, 0) << title;
        }
    }
    expectNoAlert();
}

TEST_F(FactoryPanel, ACellWhoseParameterDrivesNothingInThePresetIsDimmedAndTakesNoInputUntilAPresetHasItsModule)
{
    ASSERT_TRUE(openEditor());
    const std::int32_t sampler = entryIndex("Sampler Demo");
    const std::int32_t init = entryIndex("Init");
    ASSERT_GE(sampler, 0);
    ASSERT_GE(init, 0);
    // The panel script's own variables hold the parameter indexes, and eval() returns them as
    // text. The test thus keeps working when the factory table is reordered.
    const int oscShape = std::stoi(eval("oscshape"));
    const int attack = std::stoi(eval("attack"));
    // Checks the whole cell: the control's mouse input and opacity, then the label and the value.
    // Label and value are taken by position, which relies on getControls() listing them in
    // parameter order. An assertion that fails in here leaves the lambda, not the test.
    auto cellShowsEnabled = [&](int index, bool enabled) {
        VSTGUI::CControl* control = controlOf(index);
        ASSERT_NE(control, nullptr) << index;
        EXPECT_EQ(control->getMouseEnabled(), enabled) << index;
        EXPECT_EQ(control->getAlphaValue() == 1.0f, enabled) << index;
        for (const char* className : { kLabelClass, kValueClass }) {
            const auto boxes = root()->getControls(className);
            ASSERT_GT(boxes.size(), static_cast<std::size_t>(index)) << className;
            EXPECT_EQ(boxes[static_cast<std::size_t>(index)]->getView()->getAlphaValue() == 1.0f, enabled)
                << className << " " << index;
        }
    };
    cellShowsEnabled(oscShape, true);
    eval("plugin.project.getExpansion(0).loadPreset(" + std::to_string(sampler) + ")");
    advance(FactoryPanelTestHelpers::kEditorIdle);
    EXPECT_EQ(eval("plugin.programName"), "Sampler Demo");
    cellShowsEnabled(oscShape, false);
    // The attack still has something to drive in this preset, so its cell stays lit. This shows
    // that cells are dimmed one by one and not the panel as a whole.
    cellShowsEnabled(attack, true);
    EXPECT_EQ(eval("plugin.getParameterDisplay(oscshape, -1)"), "") << "no value text";

    // Going back to the first preset shows that dimming is undone, for the control as well as for
    // the value text.
    eval("plugin.project.getExpansion(0).loadPreset(" + std::to_string(init) + ")");
    advance(FactoryPanelTestHelpers::kEditorIdle);
    cellShowsEnabled(oscShape, true);
    EXPECT_FALSE(eval("plugin.getParameterDisplay(oscshape, -1)").empty());
    expectNoAlert();
}

TEST_F(FactoryPanel, AMeterTickInvalidatesOnlyTheMeters)
{
    openAndResume();
    const std::vector<Vudarar::CustomPanelItem*> meters = root()->getControls(kMeterClass);
    ASSERT_EQ(meters.size(), 2u);
    // The invalidated rectangles are in frame coordinates, so each meter's rectangle is moved
    // there: its top left corner is converted through the parent and its size is kept.
    std::vector<CRect> meterRects;
    for (Vudarar::CustomPanelItem* meter : meters) {
        CRect rect = meter->getView()->getViewSize();
        CPoint topLeft = rect.getTopLeft();
        meter->getView()->getParentView()->localToFrame(topLeft);
        meterRects.push_back(rect.moveTo(topLeft));
    }
    // Everything that changes once, such as the first drawing after the open and the first tick
    // with the note, happens before the record is cleared. New blocks are rendered after that tick
    // so that the measured one finds a changed level.
    advance(FactoryPanelTestHelpers::kEditorIdle);
    engine().sendMidiEvent(kNoteOn, kNote, kVelocity, 0, true);
    ASSERT_GT(renderBlocks(kBlocksPerTick), 0.0f) << "the note sounds";
    advance(kMeterTick);
    renderBlocks(kBlocksPerTick);

    framePlatform().clear();
    advance(kMeterTick);
    // With an empty list the loop below would pass without having checked anything.
    ASSERT_FALSE(framePlatform().invalidRects.empty()) << "the rising meters redraw";
    for (const CRect& rect : framePlatform().invalidRects) {
        bool inMeter = false;
        // A rectangle passes if it lies wholly inside one meter, so redrawing just a part of a
        // meter is allowed, while one rectangle spanning both meters fails.
        for (const CRect& meter : meterRects)
            inMeter = inMeter || (rect.left >= meter.left && rect.top >= meter.top && rect.right <= meter.right
                                  && rect.bottom <= meter.bottom);
        EXPECT_TRUE(inMeter) << describe(rect) << " is no meter's";
    }
    expectNoAlert();
}

TEST_F(FactoryPanel, AKeyPlaysThroughTheUiMidiQueue)
{
    openAndResume();
    auto* keyboard = dynamic_cast<Vor::CustomKeyboard*>(item(kKeyboardClass));
    ASSERT_NE(keyboard, nullptr);
    VSTGUI::CControl* key = keyboard->getKey(kNote);
    ASSERT_NE(key, nullptr);
    const CRect rect = key->getViewSize();
    // Pressed at 85 percent of the height, low on the key, because on a piano keyboard the black
    // keys cover the upper part of the white ones.
    CPoint press(rect.left + rect.getWidth() / 2, rect.top + rect.getHeight() * 0.85);
    key->localToFrame(press);
    mouseDown(press);
    const std::vector<std::uint8_t> sent = uiMidi(kHostMidiQueue);
    ASSERT_EQ(sent.size(), 3u) << "the description asks for the plug-in's MIDI queues";
    // The mask removes the MIDI channel from the status byte: 0x93 becomes 0x90. The velocity must
    // be above zero because a note-on with velocity 0 means note-off.
    EXPECT_EQ(sent[0] & 0xF0, kNoteOn);
    EXPECT_EQ(sent[1], kNote);
    EXPECT_GT(sent[2], 0);
    mouseUp(press);
    expectNoAlert();
}

TEST_F(FactoryPanel, AKnobDragIsOneHostGestureAndClosingTwiceLeavesNoAlert)
{
    ASSERT_TRUE(openEditor());
    constexpr int kPan = 2;
    VSTGUI::CControl* pan = controlOf(kPan);
    ASSERT_NE(pan, nullptr);
    ASSERT_EQ(classOf(pan), kKnobClass);
    const float before = engine().getParameter(kPan);
    // Cleared after the editor is open, so that the counts below hold just the calls made by the
    // drag.
    host.clear();
    constexpr int kDrag = 40;
    const CPoint start = centreOf(pan);
    mouseDown(start);
    // Ten moves of 4 px upwards, y falling. The gesture count below must still be one, so a begin
    // or end sent per move would show.
    for (int dy = 4; dy <= kDrag; dy += 4)
        mouseMove(CPoint(start.x, start.y - dy));
    mouseUp(CPoint(start.x, start.y - kDrag));
    // 40 px of a 200 px sweep add 0.2: a start at 0.5 ends at 0.7, and a start above 0.8 stops at
    // 1.
    EXPECT_NEAR(engine().getParameter(kPan), std::min(1.0f, before + kDrag / 200.0f), 1e-4f) << "a sweep is 200 px";
    EXPECT_EQ(hostCalls(audioMasterBeginEdit).size(), 1u);
    EXPECT_EQ(hostCalls(audioMasterEndEdit).size(), 1u);

    closeEditor();
    // The script is asked again while the editor is closed, which shows that the engine and its
    // script outlive the panel.
    EXPECT_EQ(eval("typeof whenClosed"), "function");
    ASSERT_TRUE(openEditor());
    ASSERT_NE(item(kPresetsClass), nullptr) << "the panel again";
    closeEditor();
    expectNoAlert();
}

TEST_F(FactoryPanel, ClosingDuringAWheelRunEndsTheHostGesture)
{
    constexpr int kPan = 2;
    constexpr float kNotch = 1.0f;
    ASSERT_TRUE(openEditor());
    VSTGUI::CControl* pan = controlOf(kPan);
    ASSERT_NE(pan, nullptr);
    const CPoint at = centreOf(pan);
    host.clear();
    wheel(at, kNotch);
    wheel(at, kNotch);
    // Both notches must share one open gesture before the close. If the gesture had already ended
    // here, the check after the close would prove nothing about closing.
    ASSERT_EQ(hostCalls(audioMasterBeginEdit).size(), 1u) << "one gesture per run of notches";
    ASSERT_EQ(hostCalls(audioMasterEndEdit).size(), 0u) << "the run goes on";
    closeEditor();
    const auto ends = hostCalls(audioMasterEndEdit);
    ASSERT_EQ(ends.size(), 1u) << "ended at the close";
    EXPECT_EQ(ends.front().index, kPan);
    expectNoAlert();
}

// The blocks beside the panel's ticks and key presses allocate nothing, and each of them, like
// those after, sounds the held note at about the level it had before.
TEST_F(FactoryPanel, TheAudioPathNeverAllocatesWhileThePanelTicks)
{
    openAndResume();
    engine().sendMidiEvent(kNoteOn, kNote, kVelocity, 0, true);
    const float heldPeak = renderBlocks(kWarmUpBlocks);
    ASSERT_GT(heldPeak, 0.0f) << "the note sounds";
    advance(kMeterTick);
    // Found before the audio thread starts: a failed assertion leaves no thread unjoined.
    auto* keyboard = dynamic_cast<Vor::CustomKeyboard*>(item(kKeyboardClass));
    ASSERT_NE(keyboard, nullptr);
    // Seven semitones above the held note, so that releasing this key does not end the note whose
    // level is being measured.
    VSTGUI::CControl* key = keyboard->getKey(kNote + 7);
    ASSERT_NE(key, nullptr);
    CPoint press = key->getViewSize().getCenter();
    key->getParentView()->localToFrame(press);

    std::atomic<bool> started { false };
    std::atomic<bool> finished { false };
    // A plain variable is enough: the audio thread writes it before it ends, and it is read after
    // join().
    std::size_t allocations = 0;
    // Per block, written by the audio thread and read once it has ended.
    std::vector<float> peaks(kAudioBlocks, 0.0f);
    std::thread audio([&] {
        // The buffers are created before the counting scope opens, so their own allocations are
        // not counted. The peaks vector has its full size before the thread starts, so storing a
        // result allocates nothing either.
        std::vector<float> l(kBlockFrames), r(kBlockFrames);
        float* outs[2] = { l.data(), r.data() };
        float* ins[2] = { nullptr, nullptr };
        CountingAllocator::Scope counting;
        started = true;
        for (int block = 0; block < kAudioBlocks; ++block) {
            engine().processReplacing(ins, outs, kBlockFrames);
            const auto finite = [](float sample) { return std::isfinite(sample); };
            // Each sample is tested before the peak is taken, because comparisons with a NaN are
            // false and a maximum could pass over it unseen.
            const bool whole = std::all_of(l.begin(), l.end(), finite) && std::all_of(r.begin(), r.end(), finite);
            peaks[static_cast<std::size_t>(block)] = whole ? std::max(peakAbs(l), peakAbs(r)) : kNotFinitePeak;
        }
        allocations = counting.allocations();
        finished = true;
    });
    // Waits until the audio thread is about to process, so that the UI rounds run beside the
    // blocks and not ahead of them.
    while (!started)
        std::this_thread::yield();
    // Even rounds press the key and odd rounds release it, with a meter tick after each. The loop
    // ends early when the audio is done, since further rounds would run beside nothing.
    for (int round = 0; round < kUiRounds && !finished; ++round) {
        if (round % 2 == 0)
            mouseDown(press);
        else
            mouseUp(press);
        advance(kMeterTick);
    }
    audio.join();
    // If the loop stopped after an even round the key is still down, and this releases it.
    mouseUp(press);
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(engine().getFailedBlockCount(), 0u);
    const float quietest = heldPeak * kHeldNoteQuietestShare;
    const float loudest = heldPeak * kHeldNoteLoudestShare;
    int off = 0;
    int firstOff = -1;
    for (int block = 0; block < kAudioBlocks; ++block) {
        const float peak = peaks[static_cast<std::size_t>(block)];
        // The counter is raised for blocks outside the limits only, and the old value 0 marks the
        // first of them. If blocks 12 and 20 are off, the count ends at 2 and firstOff stays 12.
        if (!(peak >= quietest && peak <= loudest) && off++ == 0)
            firstOff = block;
    }
    EXPECT_EQ(off, 0) << "blocks away from the held note's peak " << heldPeak << ", the first " << firstOff << " at "
                      << peaks[static_cast<std::size_t>(std::max(firstOff, 0))];
    const float after = renderBlocks(kBlocksPerTick);
    EXPECT_GE(after, quietest) << "the note still sounds";
    EXPECT_LE(after, loudest);
    expectNoAlert();
}

} // namespace
} // namespace Felu::Test
