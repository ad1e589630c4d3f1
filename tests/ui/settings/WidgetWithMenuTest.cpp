// Menu boxes: which clicks open the menu, how entries and their submenus are shown,
// what the choice hook receives, and that a dismissed menu runs no hook.

#include "ui/settings/WidgetWithMenu.h"

#include "tests/support/ui/SkinFixtures.h"
#include "tests/support/ui/ScriptedMenuPresenter.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/widgets/lists/Menu.h"
#include "ui/widgets/text/TextVectorBox.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace Felu::Test {
namespace {

using namespace VSTGUI;
using Vudarar::TreeStructureWithData;

// Clicks are sent through a CFrame to a menu box whose menus go to a scripted presenter instead of
// the screen. A press that opens the menu has the box fill its tree, present it and pass the
// chosen entry to onChoice, which the recording subclass stores. Choices and dismissals are queued
// on the presenter before the click that uses them.
const std::string MenuBoxClass = "MenuBoxUnderTest";

// A menu box that records its hooks; entries with or without values.
template <typename T>
class RecordingMenuBox : public Vudarar::WidgetWithMenu<Vudarar::TextVectorBox<&MenuBoxClass>, T> {
public:
    using Base = Vudarar::WidgetWithMenu<Vudarar::TextVectorBox<&MenuBoxClass>, T>;
    using Entry = std::pair<std::string, std::optional<T>>;

    // The rectangle contains (30, 15), the fixture's default click point.
    RecordingMenuBox() : Base(CRect(20, 10, 120, 30), nullptr, -1) {}

    // An entry without a value goes through the base class's one-argument addEntry, named
    // explicitly, so the tree holds a label with no data behind it.
    void fillMenu(TreeStructureWithData<T>& tree) override
    {
        ++fills;
        for (const auto& [label, data] : entries) {
            if (data)
                tree.addEntry(label, *data);
            else
                tree.TreeStructure::addEntry(label);
        }
    }
    // Copies value and label, so they can be compared after the menu and its tree are gone.
    void onChoice(const T& data, const std::string& label) override { choices.emplace_back(data, label); }
    std::int32_t getSelectedIndex(const TreeStructureWithData<T>&) override { return ticked; }

    std::vector<Entry> entries;
    // An index counted from 0; -1 ticks nothing.
    std::int32_t ticked = -1;
    int fills = 0;
    std::vector<std::pair<T, std::string>> choices;
};

class MenuBoxes : public SkinFixture {
protected:
    // The frame takes over the box, so TearDown releases only the frame. The doubled backslash is
    // one character in the label and splits it into a path: "Devices\\In 1" becomes the entry "In
    // 1" in the submenu "Devices".
    void SetUp() override
    {
        SkinFixture::SetUp();
        frame = new CFrame(CRect(0, 0, 300, 200), nullptr);
        box = new RecordingMenuBox<int>();
        frame->addView(box);
        box->entries = { { "First", 7 }, { "Devices\\In 1", 3 }, { "Devices\\In 2", 4 } };
    }
    void TearDown() override
    {
        frame->forget();
        SkinFixture::TearDown();
    }

    // Sends press and release but returns the result of the press alone. The release gets its own
    // copy of the point, since the frame takes points by non-const reference.
    CMouseEventResult click(CButtonState buttons, CPoint where = CPoint(30, 15))
    {
        const CMouseEventResult result = frame->platformOnMouseDown(where, buttons);
        CPoint up = where;
        frame->platformOnMouseUp(up, buttons);
        return result;
    }

    // GoogleTest builds a new fixture for each test, so queued choices do not carry over from one
    // test to the next.
    ScriptedMenuPresenter presenter;
    CFrame* frame = nullptr;
    RecordingMenuBox<int>* box = nullptr;
};

TEST_F(MenuBoxes, OnlyTheLeftButtonAloneOpensTheMenuWhateverTheModifiers)
{
    const struct {
        const char* name;
        std::int32_t buttons;
        bool opens;
    } cases[] = {
        { "left", kLButton, true },
        { "shift left", kLButton | kShift, true },
        { "control alt left, double click", kLButton | kControl | kAlt | kDoubleClick, true },
        { "right", kRButton, false },
        { "left and middle", kLButton | kMButton, false },
        { "left and fourth", kLButton | kButton4, false },
        { "middle", kMButton, false },
    };
    // One box serves all the cases, so what was presented and the fill count are reset before each
    // click.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        presenter.presented.clear();
        box->fills = 0;
        const CMouseEventResult result = click(c.buttons);
        EXPECT_EQ(presenter.presented.size(), c.opens ? 1u : 0u);
        EXPECT_EQ(box->fills, c.opens ? 1 : 0) << "the tree is built only for an opening";
        if (c.opens)
            EXPECT_EQ(result, kMouseDownEventHandledButDontNeedMovedOrUpEvents);
        else
            EXPECT_EQ(result, kMouseEventNotHandled) << "the text box's own handling";
    }
    // No choice was queued, so even the clicks that opened a menu must leave this empty.
    EXPECT_TRUE(box->choices.empty());
}

TEST_F(MenuBoxes, ShowsSubmenusPerPathAtTheClickPointAndHandsTheWholeLabelToTheChoice)
{
    // The path names the submenu and the index counts inside it: 0 under "Devices" is "In 1",
    // whose value is 3.
    presenter.choose({ "Devices" }, 0);
    click(kLButton, CPoint(33, 17));
    ASSERT_EQ(presenter.presented.size(), 1u);
    EXPECT_EQ(presenter.presented[0], "First\nDevices >\n  In 1\n  In 2\n");
    EXPECT_EQ(presenter.points[0], CPoint(33, 17)) << "the click point, in frame coordinates";
    EXPECT_EQ(box->getLastClick(), CPoint(33, 17)) << "the click point outlives the menu";
    ASSERT_EQ(box->choices.size(), 1u);
    EXPECT_EQ(box->choices[0], std::make_pair(3, std::string("Devices\\In 1")));
}

TEST_F(MenuBoxes, TheTickedEntryAndFlagPrefixesAreShownAndTheLabelKeepsItsPrefix)
{
    box->entries = { { "Plain", 1 }, { Vudarar::MENU_FLAG_DISABLED + "Off", 2 }, { "Third", 5 },
                     { Vudarar::MENU_FLAG_CHECKED + "Marked", 6 } };
    // Index 2 is "Third", ticked through getSelectedIndex, while "Marked" is ticked by its own
    // prefix; the presenter shows both alike.
    box->ticked = 2;
    presenter.choose({}, 3);
    click(kLButton);
    ASSERT_EQ(presenter.presented.size(), 1u);
    EXPECT_EQ(presenter.presented[0], "Plain\nOff [disabled]\nThird [checked]\nMarked [checked]\n");
    ASSERT_EQ(box->choices.size(), 1u);
    EXPECT_EQ(box->choices[0], std::make_pair(6, Vudarar::MENU_FLAG_CHECKED + "Marked"));
}

TEST_F(MenuBoxes, AnEntryWithoutDataGivesTheDefaultValue)
{
    // With no data stored, onChoice receives a value-initialised T: 0 for int, and (0, 0) for the
    // tuple below.
    box->entries = { { "No data", std::nullopt } };
    presenter.choose({}, 0);
    click(kLButton);
    ASSERT_EQ(box->choices.size(), 1u);
    EXPECT_EQ(box->choices[0], std::make_pair(0, std::string("No data")));

    auto* pairBox = new RecordingMenuBox<std::tuple<int, int>>();
    pairBox->setViewSize(CRect(0, 100, 100, 120));
    // Clicks are matched against the mouseable area, which is set separately from the view size,
    // so both move to the new place, clear of the first box.
    pairBox->setMouseableArea(CRect(0, 100, 100, 120));
    pairBox->entries = { { "Out", std::nullopt }, { "Out 3-4", std::make_tuple(2, 2) } };
    frame->addView(pairBox);
    // Queued choices are used up one per opened menu: the first click takes entry 0, the second
    // entry 1.
    presenter.choose({}, 0);
    presenter.choose({}, 1);
    click(kLButton, CPoint(10, 110));
    click(kLButton, CPoint(10, 110));
    ASSERT_EQ(pairBox->choices.size(), 2u);
    EXPECT_EQ(pairBox->choices[0].first, std::make_tuple(0, 0));
    EXPECT_EQ(pairBox->choices[1].first, std::make_tuple(2, 2));
}

TEST_F(MenuBoxes, ADismissedMenuRunsNoHookAndReleasesItsMenus)
{
    presenter.dismissNext();
    click(kLButton);
    EXPECT_EQ(presenter.presented.size(), 1u);
    EXPECT_TRUE(box->choices.empty());
    // No menu object may outlive the click, even when nothing was chosen.
    EXPECT_EQ(Vudarar::Menu::CrossPlatformMenu::getLiveCount(), 0);
}

TEST_F(MenuBoxes, ABoxOutsideAFrameConsumesTheClickWithoutAMenu)
{
    // A stack object that never joins a frame, so the press is passed to it directly and it must
    // not be released with forget(). The click point is recorded even though no menu can open.
    RecordingMenuBox<int> loose;
    CPoint where(30, 15);
    EXPECT_EQ(loose.onMouseDown(where, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_TRUE(presenter.presented.empty());
    EXPECT_EQ(loose.getLastClick(), CPoint(30, 15));
}

} // namespace
} // namespace Felu::Test
