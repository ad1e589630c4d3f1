// Option menus through a scripted presenter (the tree it is shown as, choices by
// submenu path, dismissal, a second popup refused while one shows, a frame closed
// from inside the presenter) and the same menu converted to a JUCE pop-up menu.

#include "tests/support/ScopedUiThread.h"
#include "tests/support/ui/ScriptedMenuPresenter.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/toolkit/frame/JucePopupMenuPresenter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VSTGUI;

namespace Felu::Test {
namespace {

// Shows option menus through a scripted presenter and checks what they report back, then converts
// the same menu to a JUCE pop-up menu. A test queues a choice as a path of submenu titles plus an
// index, calls popup or clicks the view, and reads the outcome from the menu, the presenter's
// records and this listener's count. The presenter is static state shared by the menus, and one
// popup may be open at a time. Menus added to a frame are released with it, while menus that stand
// alone are forgotten by their test.
class OptionMenuCountingListener : public CControlListener {
public:
    void valueChanged(CControl*) override { ++changes; }
    int changes = 0;
};

// Top: A > (x, y), a separator, "off" disabled, "on" checked, "Section" title, "last".
COptionMenu* makeMenu(CControlListener* listener)
{
    // Indices count the separator and the title too: A is 0, the separator 1, "off" 2, "on" 3,
    // "Section" 4 and "last" 5. The tests below depend on these numbers.
    auto* menu = new COptionMenu(CRect(10, 20, 110, 40), listener, 7);
    auto* a = new COptionMenu();
    a->addEntry("x");
    a->addEntry("y");
    menu->addEntry(a, "A");
    // The entry keeps the submenu alive from here on, so the local reference is given up. Without
    // this the submenu would leak.
    a->forget();
    menu->addSeparator();
    // An index of -1 appends the entry at the end, while 0 or more inserts it at that place.
    menu->addEntry("off", -1, CMenuItem::kDisabled);
    menu->addEntry("on")->setChecked(true);
    menu->addEntry("Section", -1, CMenuItem::kTitle);
    menu->addEntry("last");
    return menu;
}

class ToolkitOptionMenu : public testing::Test {
protected:
    void SetUp() override
    {
        frame = new CFrame(CRect(0, 0, 200, 200), nullptr);
        menu = makeMenu(&listener);
        frame->addView(menu);
    }
    void TearDown() override
    {
        if (frame != nullptr)
            frame->forget();
    }

    ScopedUiThread uiThread;
    ScriptedMenuPresenter presenter;
    OptionMenuCountingListener listener;
    CFrame* frame = nullptr;
    COptionMenu* menu = nullptr;
};

TEST_F(ToolkitOptionMenu, PresentsAsTheExpectedTreeAndAnswersAChoiceInASubmenu)
{
    // Picks index 1 inside submenu "A", which is "y". The choice has to be queued before popup,
    // because popup returns only once the presenter has answered.
    presenter.choose({ "A" }, 1);
    EXPECT_TRUE(menu->popup(frame, CPoint(10, 40)));
    ASSERT_EQ(presenter.presented.size(), 1u);
    EXPECT_EQ(presenter.presented[0], "A >\n  x\n  y\n---\noff [disabled]\non [checked]\nSection [title]\nlast\n");
    std::int32_t index = -1;
    COptionMenu* chosen = menu->getLastItemMenu(index);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen, menu->getEntry(0)->getSubmenu());
    EXPECT_EQ(index, 1);
    EXPECT_EQ(chosen->getLastResult(), 1);
    // The submenu was created without a listener, so this one call came through the top menu's
    // listener.
    EXPECT_EQ(listener.changes, 1);
    EXPECT_EQ(menu->getCurrentIndex(), 0); // a submenu choice leaves the top's current entry
}

TEST_F(ToolkitOptionMenu, AChoiceInTheTopMenuBecomesItsValueAndDismissingAnswersFalse)
{
    presenter.choose({}, 5);
    EXPECT_TRUE(menu->popup(frame, CPoint(0, 0)));
    EXPECT_EQ(menu->getCurrentIndex(), 5);
    EXPECT_EQ(menu->getLastResult(), 5);

    presenter.dismissNext();
    EXPECT_FALSE(menu->popup(frame, CPoint(0, 0)));
    // Starts at 0 so that the -1 below shows the call wrote it. Dismissing clears the last item
    // but leaves the current index at 5 and does not call the listener again.
    std::int32_t index = 0;
    EXPECT_EQ(menu->getLastItemMenu(index), nullptr);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(menu->getCurrentIndex(), 5);
    EXPECT_EQ(listener.changes, 1);
}

TEST_F(ToolkitOptionMenu, EntriesThatCannotBeChosenAnswerFalse)
{
    struct Case { std::vector<std::string> path; std::int32_t index; };
    // In order: the separator, the disabled entry, the title, the entry that only opens submenu A,
    // an index past the end, a negative index inside A, and a path to a submenu that does not
    // exist.
    const Case cases[] = { { {}, 1 }, { {}, 2 }, { {}, 4 }, { {}, 0 }, { {}, 99 }, { { "A" }, -1 }, { { "B" }, 0 } };
    for (const auto& c : cases) {
        presenter.choose(c.path, c.index);
        EXPECT_FALSE(menu->popup(frame, CPoint(0, 0))) << c.index;
    }
    EXPECT_EQ(listener.changes, 0);
}

TEST_F(ToolkitOptionMenu, AClickPopsUpBelowTheViewAndNoPresenterDismisses)
{
    CPoint where(15, 25);
    presenter.choose({}, 3);
    // The click at (15, 25) lies inside the menu's rectangle (10, 20)-(110, 40). The popup opens
    // at the left bottom corner, (10, 40), whatever the click position, and has already closed
    // when this call returns, so no move or up event is needed.
    EXPECT_EQ(frame->platformOnMouseDown(where, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    ASSERT_EQ(presenter.points.size(), 1u);
    EXPECT_EQ(presenter.points[0], CPoint(10, 40));
    EXPECT_EQ(menu->getCurrentIndex(), 3);

    COptionMenu::setPresenter(nullptr);
    EXPECT_FALSE(menu->popup(frame, CPoint(0, 0)));
    COptionMenu::setPresenter(&presenter);
}

TEST_F(ToolkitOptionMenu, EntriesAreInsertedRemovedAndSetCurrentRefusesOutsideThem)
{
    // Inserting at 0 moves the others up by one and makes seven entries, so 6 is the last valid
    // index and 7 is refused.
    menu->addEntry("first", 0);
    EXPECT_EQ(menu->getEntry(0)->getTitle(), "first");
    EXPECT_EQ(menu->getNbEntries(), 7);
    EXPECT_EQ(menu->getEntry(7), nullptr);
    EXPECT_EQ(menu->getEntry(-1), nullptr);
    EXPECT_FALSE(menu->setCurrent(7));
    // With false the separator is skipped in the count: "first" 0, "A" 1, "off" 2, "on" 3. Counted
    // with the separator, index 3 would be "off".
    EXPECT_TRUE(menu->setCurrent(3, false)); // the fourth entry that is not a separator: "on"
    EXPECT_EQ(menu->getCurrent()->getTitle(), "on");
    menu->removeAllEntry();
    EXPECT_EQ(menu->getNbEntries(), 0);
    EXPECT_EQ(menu->getCurrent(), nullptr);
}

TEST_F(ToolkitOptionMenu, ASecondPopupWhileOneIsShowingIsDismissed)
{
    auto* other = makeMenu(nullptr);
    bool nested = true;
    // The nested popup runs while the outer one is inside the presenter. It must be refused before
    // it presents anything, which the single recorded tree confirms, and the outer choice must
    // still go through.
    presenter.duringNext([&] { nested = other->popup(frame, CPoint(0, 0)); });
    presenter.choose({}, 5);
    EXPECT_TRUE(menu->popup(frame, CPoint(0, 0)));
    EXPECT_FALSE(nested);
    EXPECT_EQ(presenter.presented.size(), 1u);
    EXPECT_FALSE(COptionMenu::isPopupOpen());
    other->forget();
}

TEST_F(ToolkitOptionMenu, APresenterThatThrowsLeavesNoPopupOpen)
{
    struct Throwing : IMenuPresenter {
        MenuChoice present(const COptionMenu&, CFrame*, const CPoint&) override { throw std::runtime_error("x"); }
    } throwing;
    COptionMenu::setPresenter(&throwing);
    EXPECT_THROW(menu->popup(frame, CPoint(0, 0)), std::runtime_error);
    // The presenter pointer must not keep pointing at the local throwing object after the test
    // body ends. The open flag has to be cleared although popup was left by an exception, or later
    // popups would be refused.
    COptionMenu::setPresenter(&presenter);
    EXPECT_FALSE(COptionMenu::isPopupOpen());
}

TEST(ToolkitOptionMenuSanitized, APresenterClosingTheFrameFromInsideLeavesTheMenuAlive)
{
    ScopedUiThread uiThread;
    ScriptedMenuPresenter presenter;
    OptionMenuCountingListener listener;
    auto* frame = new CFrame(CRect(0, 0, 200, 200), nullptr);
    COptionMenu* menu = makeMenu(&listener);
    frame->addView(menu);
    // The frame held the only reference to the menu, so the menu must keep itself alive until the
    // popup is done. The listener is still told once afterwards, and the test must not touch frame
    // or menu again.
    presenter.duringNext([&] { frame->forget(); }); // the panel closes during the menu's loop
    presenter.choose({}, 5);
    CPoint where(15, 25);
    frame->platformOnMouseDown(where, kLButton);
    EXPECT_EQ(listener.changes, 1);
}

TEST(ToolkitJucePopupMenu, ConvertsTheMenuWithItsStructureFlagsAndColumns)
{
    ScopedUiThread uiThread;
    COptionMenu* menu = makeMenu(nullptr);
    menu->setNbItemsPerColumn(4);
    juce::PopupMenu popup;
    std::vector<MenuChoice> choices;
    // Items that carry an entry of their own get IDs from 1 in depth-first order, and choices[ID -
    // 1] holds the menu and index to report. Separators, titles and submenu openers get none,
    // while the disabled "off" still takes 3, so "last" is ID 5 and maps to index 5 of the top
    // menu.
    JucePopupMenuPresenter::build(*menu, popup, choices);

    std::vector<std::string> lines;
    // The true makes the iterator go into submenus, so "x" and "y" follow "A" directly in the
    // list.
    juce::PopupMenu::MenuItemIterator it(popup, true);
    while (it.next()) {
        const auto& item = it.getItem();
        std::string line = item.isSeparator ? "---" : item.text.toStdString();
        if (item.isSectionHeader)
            line += " [title]";
        if (! item.isEnabled)
            line += " [disabled]";
        if (item.isTicked)
            line += " [checked]";
        if (item.subMenu != nullptr)
            line += " >";
        if (item.itemID > 0)
            line += " #" + std::to_string(item.itemID);
        lines.push_back(line);
    }
    const std::vector<std::string> expected = {
        "A >", "x #1", "y #2", "---", "off [disabled] #3", "on [checked] #4", "Section [title]", "last #5",
    };
    EXPECT_EQ(lines, expected);
    ASSERT_EQ(choices.size(), 5u);
    EXPECT_EQ(choices[1].menu, menu->getEntry(0)->getSubmenu());
    EXPECT_EQ(choices[1].index, 1);
    EXPECT_EQ(choices[4].menu, menu);
    EXPECT_EQ(choices[4].index, 5);
    // Six entries at four per column need two columns, as a partly filled column counts as one.
    EXPECT_EQ(JucePopupMenuPresenter::columnCount(*menu), 2);

    // Without a display the JUCE presenter dismisses at once.
    JucePopupMenuPresenter juce;
    // The variable named juce does not hide the namespace here, because a name in front of :: is
    // looked up only among namespaces and types.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr) {
        EXPECT_EQ(juce.present(*menu, nullptr, CPoint(0, 0)).menu, nullptr);
    }
    menu->forget();
}

} // namespace
} // namespace Felu::Test
