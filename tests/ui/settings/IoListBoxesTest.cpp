// The settings panel's text boxes over their own class names: templates, hover
// colours, text alpha, edge strips, the text rectangle and the menus of the three
// menu boxes.

#include "ui/settings/IoListBoxes.h"

#include "tests/support/ui/RecordingDrawContext.h"
#include "tests/support/ui/ScriptedMenuPresenter.h"
#include "tests/support/ui/SkinFixtures.h"
#include "tests/ui/widgets/DrawCalls.h"
#include "ui/toolkit/frame/CFrame.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace Felu::Test {
namespace {

using namespace VSTGUI;
using Vudarar::AbstractVectorBox;
using Vudarar::TreeStructureWithData;

// A menu box of the panel whose hooks record what they get.
template <class Box, typename T>
class RecordingPanelMenu : public Box {
public:
    // Takes no arguments, so that kindOf can build this box and the tempo box in the same way.
    RecordingPanelMenu() : Box(nullptr, -1) {}

    // Offers the three kinds of entry the tests need: a plain one, one that the backslash puts
    // into a submenu, and one without data. At the top level "First" is 0, the submenu "Devices"
    // is 1 and "Bare" is 2.
    void fillMenu(TreeStructureWithData<T>& tree) override
    {
        tree.addEntry("First", first);
        tree.addEntry("Devices\\In 1", second);
        // The qualified name reaches the base tree's addEntry, which takes a label and no data.
        tree.TreeStructure::addEntry("Bare");
    }
    void onChoice(const T& data, const std::string& label) override { choices.emplace_back(data, label); }

    // Both start as the default value, 0 or (0,0). The tests change only second, so a recorded
    // choice with other data must have come from the submenu entry.
    T first {};
    T second {};
    std::vector<std::pair<T, std::string>> choices;
};

using MidiMenu = RecordingPanelMenu<Vor::IoMidiInDevicesListBox, int>;
using RateMenu = RecordingPanelMenu<Vor::IoAudioSampleRateBox, int>;
using DevicesMenu = RecordingPanelMenu<Vor::IoAudioDevicesListBox, std::tuple<int, int>>;

// One of the panel's four text boxes, built after the skin is written.
struct BoxKind {
    // Not owned: it points into the string given to kindOf, which has to outlive this record.
    const char* className;
    // Returns a new box that belongs to the caller, who ends it with forget() or hands it to a
    // frame.
    std::function<AbstractVectorBox*()> make;
    // Casts to the concrete box type without a check, so it may only be given a box from the same
    // record's make.
    std::function<void(AbstractVectorBox*, const std::string&)> setText;
};

// Captures the concrete type in two functions, so that one loop can run over boxes of different
// classes through their common base.
template <class Box>
BoxKind kindOf(const std::string& className)
{
    return { className.c_str(), [] { return new Box(); },
             [](AbstractVectorBox* box, const std::string& text) { static_cast<Box*>(box)->setText(text); } };
}

// Exists for its constructor without arguments, which kindOf needs.
class TempoBox : public Vor::IoTempoBox {
public:
    TempoBox() : Vor::IoTempoBox(nullptr, -1) {}
};

std::vector<BoxKind> panelBoxes()
{
    return { kindOf<MidiMenu>(Vor::ioMidiInDevicesListClassName), kindOf<RateMenu>(Vor::ioAudioSampleRateClassName),
             kindOf<DevicesMenu>(Vor::ioAudioDevicesListClassName), kindOf<TempoBox>(Vor::ioAudioTempoClassName) };
}

class PanelBoxes : public SkinFixture {
protected:
    // `text` with every "C." replaced by the class name.
    void skinFor(const std::string& className, std::string text)
    {
        // Only a "C." at the start of the text or of a line is replaced, so one inside a value
        // stays. The letter alone is exchanged and the dot is kept: with the class name "ab.cd",
        // "C.size" becomes "ab.cd.size". The search goes on behind the inserted name, so the name
        // itself is not searched.
        for (std::size_t at = text.find("C."); at != std::string::npos; at = text.find("C.", at + className.size()))
            if (at == 0 || text[at - 1] == '\n')
                text.replace(at, 1, className);
        // The file has to be written before the store is rebuilt, and boxes have to be made after
        // both, or they would see the previous skin.
        root.write("boxes.properties", text);
        rebuildStore();
    }
};

// The chain is C to B to D. B fills in the hover background that C lacks, and C's own red border
// beats B's blue. D's radius 5 and mask 3 do not arrive, so these two keep their defaults, 0 and
// 15.
TEST_F(PanelBoxes, ATemplateFillsAbsentKeysPerVariantOneLevelDeep)
{
    for (const BoxKind& kind : panelBoxes()) {
        SCOPED_TRACE(kind.className);
        skinFor(kind.className, "C.template = B\nC.size = 40x12\nC.borderColor.hover = #FF0000\n"
                                "B.backgroundColor.hover = #00FF00\nB.borderColor.hover = #0000FF\n"
                                "B.template = D\nD.radius.hover = 5\nD.borderMask.hover = 3\n");
        // Boxes are reference counted, so the pointer gives up its reference with forget() instead
        // of deleting the box.
        std::unique_ptr<AbstractVectorBox, void (*)(AbstractVectorBox*)> box(kind.make(),
                                                                              [](AbstractVectorBox* b) { b->forget(); });
        EXPECT_EQ(box->getViewSize(), CRect(0, 0, 40, 12));
        const AbstractVectorBox::IProperties* hover = box->getProperties(Vudarar::VARIANT_HOVER);
        EXPECT_EQ(hover->backgroundColor, CColor(0, 255, 0, 255)) << "from the template";
        EXPECT_EQ(hover->borderColor, CColor(255, 0, 0, 255)) << "the class's own key wins";
        EXPECT_EQ(hover->radius, 0) << "the template's template is not followed";
        EXPECT_EQ(hover->borderMask, 15);
        // Setting the flag directly selects the hover variant for drawing without a frame or mouse
        // events.
        box->hovered = true;
        const auto calls = drawCalls(*box);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls[0], "rect (0,0,40,12) filled+stroked rgba(0,255,0,255)");
    }
}

TEST_F(PanelBoxes, TextColourFollowsTheVariantsBorderColourAndIsDrawnOpaque)
{
    // The colour expected is the one left in the context after drawing. In the first case the
    // hover variant has a border colour but no text colour, so blue replaces the normal red. In
    // the second, alpha 80 hex, which is 128, becomes 255. In the third nothing is set for hover,
    // and the default with alpha 0 is not raised to opaque.
    const struct {
        const char* name;
        const char* skin;
        bool hovered;
        CColor expected;
    } cases[] = {
        { "hover text without its own key: the hover border colour",
          "C.foregroundColor = #FF0000\nC.borderColor.hover = #0000FF\n", true, CColor(0, 0, 255, 255) },
        { "half-transparent foreground drawn opaque", "C.foregroundColor = #FF000080\n", false,
          CColor(255, 0, 0, 255) },
        { "no hover keys at all: the transparent colour stays", "C.foregroundColor = #FF0000\n", true,
          CColor(255, 255, 255, 0) },
    };
    for (const BoxKind& kind : panelBoxes()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind.className) + ": " + c.name);
            // The size matches the recording context below, so the box fills the whole drawing
            // area.
            skinFor(kind.className, std::string("C.size = 60x14\n") + c.skin);
            AbstractVectorBox* box = kind.make();
            kind.setText(box, "In 1");
            box->hovered = c.hovered;
            RecordingDrawContext recorder(CRect(0, 0, 60, 14));
            box->draw(&recorder);
            EXPECT_EQ(recorder.getFontColor(), c.expected);
            box->forget();
        }
    }
}

TEST_F(PanelBoxes, DrawsEdgeStripsFillsAndTheTextRectangleFromTheSkin)
{
    // With mask 5 and width 2 on a 40x12 box the strips cover y 0 to 2 and 10 to 12 over the full
    // width. In the text case the left edge is 10 + 4 = 14, the top is 3, the right edge is 100 -
    // 4 = 96 and the bottom stays 20.
    const struct {
        const char* name;
        const char* skin;
        std::vector<std::string> calls;
    } cases[] = {
        { "mask 5, radius 0: fill, then top and bottom strips",
          "C.size = 40x12\nC.backgroundColor = #102030\nC.borderColor = #FFFFFF\nC.borderWidth = 2\n"
          "C.borderMask = 5\n",
          { "rect (0,0,40,12) filled rgba(16,32,48,255)", "rect (0,0,40,2) filled rgba(255,255,255,255)",
            "rect (0,10,40,12) filled rgba(255,255,255,255)" } },
        { "border colour equal to the fill: fill only",
          "C.size = 40x12\nC.backgroundColor = #102030\nC.borderColor = #102030\nC.borderWidth = 2\n",
          { "rect (0,0,40,12) filled rgba(16,32,48,255)" } },
        { "border width 0: fill only",
          "C.size = 40x12\nC.backgroundColor = #102030\nC.borderColor = #FFFFFF\nC.borderWidth = 0\n",
          { "rect (0,0,40,12) filled rgba(16,32,48,255)" } },
        { "text position and padding", "C.size = 100x20\nC.textPosition = 10x3\nC.horizontalPadding = 4\n",
          { "string \"abc\" (14,3,96,20) align 1" } },
    };
    for (const BoxKind& kind : panelBoxes()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind.className) + ": " + c.name);
            skinFor(kind.className, c.skin);
            AbstractVectorBox* box = kind.make();
            // Only this case sets a text, because the other lists expect fills and nothing else.
            if (std::string(c.name) == "text position and padding")
                kind.setText(box, "abc");
            // The whole list is compared, so an extra or reordered drawing call fails too.
            EXPECT_EQ(drawCalls(*box), c.calls);
            box->forget();
        }
    }
}

// Puts the three menu boxes into one frame and lets a scripted presenter answer their menus, so
// that real mouse events can be sent without a menu on screen.
class PanelMenus : public SkinFixture {
protected:
    void SetUp() override
    {
        SkinFixture::SetUp();
        // The boxes are 10 high and start at y 0, 20 and 40, so the clicks at y 5, 25 and 45 each
        // hit one box in its middle.
        root.write("menus.properties", "ioConfigPanel.midiInDevicesList.size = 40x10\n"
                                       "ioConfigPanel.sampleRate.position = 0x20\nioConfigPanel.sampleRate.size = 40x10\n"
                                       "ioConfigPanel.audioDevicesList.position = 0x40\n"
                                       "ioConfigPanel.audioDevicesList.size = 40x10\n");
        rebuildStore();
        frame = new CFrame(CRect(0, 0, 100, 100), nullptr);
        midi = new MidiMenu();
        rate = new RateMenu();
        devices = new DevicesMenu();
        // Each submenu entry gets data other than the default, so that it can be told from an
        // entry without data.
        midi->second = 3;
        rate->second = 48000;
        devices->second = std::make_tuple(7, 2);
        // From here on the frame owns the boxes; the pointers kept in the fixture are for looking
        // only.
        frame->addView(midi);
        frame->addView(rate);
        frame->addView(devices);
    }
    void TearDown() override
    {
        // The frame goes first and takes the boxes with it, while the skin they were built from
        // still exists.
        frame->forget();
        SkinFixture::TearDown();
    }

    // Sends the press and the release with the same buttons, as the frame would get them from the
    // platform.
    void click(CPoint where, std::int32_t buttons)
    {
        frame->platformOnMouseDown(where, buttons);
        frame->platformOnMouseUp(where, buttons);
    }

    ScriptedMenuPresenter presenter;
    CFrame* frame = nullptr;
    MidiMenu* midi = nullptr;
    RateMenu* rate = nullptr;
    DevicesMenu* devices = nullptr;
};

// Shift does not matter to the left button, but a second mouse button does: left with middle opens
// nothing.
TEST_F(PanelMenus, LeftAloneOrWithShiftOpensOtherClicksDoNot)
{
    const CPoint boxes[] = { { 5, 5 }, { 5, 25 }, { 5, 45 } };
    const struct {
        std::int32_t buttons;
        bool opens;
    } cases[] = { { kLButton, true }, { kLButton | kShift, true }, { kRButton, false }, { kLButton | kMButton, false } };
    for (const CPoint& where : boxes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << where.y << " buttons " << c.buttons);
            // Cleared for each click, so that the count below is either this click's one menu or
            // none.
            presenter.presented.clear();
            presenter.dismissNext();
            click(where, c.buttons);
            EXPECT_EQ(presenter.presented.size(), c.opens ? 1u : 0u);
        }
    }
    EXPECT_TRUE(midi->choices.empty() && rate->choices.empty() && devices->choices.empty())
        << "a dismissed menu runs no hook";
}

TEST_F(PanelMenus, ASubmenuEntryGivesItsWholeLabelAndAnEntryWithoutDataTheDefault)
{
    // The path names the submenus to enter and the number is the position within the last one: {
    // "Devices" } with 0 is "In 1", and an empty path with 2 is "Bare", since the submenu takes
    // position 1.
    presenter.choose({ "Devices" }, 0);
    click({ 5, 5 }, kLButton);
    presenter.choose({}, 2);
    click({ 5, 25 }, kLButton);
    // Both answers are queued before the two clicks and are used in the order in which they were
    // given.
    presenter.choose({ "Devices" }, 0);
    presenter.choose({}, 2);
    click({ 5, 45 }, kLButton);
    click({ 5, 45 }, kLButton);
    ASSERT_EQ(presenter.presented.size(), 4u);
    EXPECT_EQ(presenter.presented[0], "First\nDevices >\n  In 1\nBare\n");
    ASSERT_EQ(midi->choices.size(), 1u);
    // The hook receives the label as it was added, with the submenu in front, not just the "In 1"
    // that the menu shows.
    EXPECT_EQ(midi->choices[0], std::make_pair(3, std::string("Devices\\In 1")));
    ASSERT_EQ(rate->choices.size(), 1u);
    EXPECT_EQ(rate->choices[0], std::make_pair(0, std::string("Bare")));
    ASSERT_EQ(devices->choices.size(), 2u);
    EXPECT_EQ(devices->choices[0].first, std::make_tuple(7, 2));
    // An entry added without data arrives as (0,0), the value-initialized tuple, so the label is
    // what tells it from "First".
    EXPECT_EQ(devices->choices[1], std::make_pair(std::make_tuple(0, 0), std::string("Bare")));
}

} // namespace
} // namespace Felu::Test
