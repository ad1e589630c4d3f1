// Pop-up menus built from menu trees through the scripted presenter: submenus by
// path (one per distinct path), separators, flags and titles, the current entry
// checked, the chosen entry index, dismissal, and every menu released once.

#include "tests/support/ScopedUiThread.h"
#include "tests/support/ui/ScriptedMenuPresenter.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/widgets/lists/Menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VSTGUI;

namespace Felu::Test {
namespace {

using Vudarar::Menu;
using Vudarar::TreeStructure;

class WidgetsMenu : public testing::Test {
protected:
    void SetUp() override { frame = new CFrame(CRect(0, 0, 300, 200), nullptr); }
    void TearDown() override
    {
        frame->forget();
        EXPECT_EQ(Menu::CrossPlatformMenu::getLiveCount(), 0) << "every menu released once";
    }

    // Pops up `entries` (backslash paths) and answers the index; `shown` gets the tree.
    std::int32_t popup(const std::vector<std::string>& entries, std::int32_t currentIndex = -1,
                       const std::string& separators = Vudarar::SEPARATOR_BACKSLASH)
    {
        TreeStructure tree(&separators, 0);
        tree.addEntries(entries);
        Menu menu;
        menu.itemsPerColumn = 12;
        const std::int32_t result = menu.popup(frame, CButtonState(kLButton), CPoint(5, 6), tree, currentIndex);
        EXPECT_EQ(menu.root, nullptr);
        EXPECT_TRUE(menu.submenus.empty());
        return result;
    }
    std::string shown() const { return presenter.presented.empty() ? "<none>" : presenter.presented.back(); }

    ScopedUiThread uiThread;
    ScriptedMenuPresenter presenter;
    CFrame* frame = nullptr;
};

TEST_F(WidgetsMenu, BuildsMenusFromTreesAndAnswersTheChosenEntry)
{
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        std::int32_t currentIndex;
        std::vector<std::string> choicePath; // dismiss when the index is -1
        std::int32_t choiceIndex;
        const char* menu;
        std::int32_t result;
    };
    const Case cases[] = {
        { "submenu then item", { "A\\x", "A\\y", "z" }, -1, { "A" }, 1, "A >\n  x\n  y\nz\n", 1 },
        { "item after a submenu", { "A\\x", "A\\y", "z" }, -1, {}, 1, "A >\n  x\n  y\nz\n", 2 },
        { "one submenu per path", { "AB\\x", "A\\B\\y" }, -1, { "A", "B" }, 0, "AB >\n  x\nA >\n  B >\n    y\n", 1 },
        { "path ending in a separator", { "A\\" }, -1, {}, 0, "A >\n", -1 },
        { "separator", { "a", "\x01- ", "b" }, -1, {}, 1, "a\n---\nb\n", -1 },
        { "disabled and checked", { "\x01!* word" }, -1, {}, 0, "word [disabled,checked]\n", -1 },
        { "title without text", { "\x01T" }, -1, {}, 0, " [title]\n", -1 },
        { "current and starred both checked", { "\x01* a", "b", "c" }, 2, {}, 0, "a [checked]\nb\nc [checked]\n", 0 },
        { "empty tree dismissed", {}, -1, {}, -1, "", -1 },
        { "menu dismissed", { "a" }, -1, {}, -1, "a\n", -1 },
        { "empty item text", { "", "a" }, -1, {}, 0, "a\n", 1 },
        { "text cut at a NUL byte", { std::string("ab\0cd", 5) }, -1, {}, 0, "ab\n", 0 },
    };
    for (const auto& c : cases) {
        if (c.choiceIndex < 0)
            presenter.dismissNext();
        else
            presenter.choose(c.choicePath, c.choiceIndex);
        EXPECT_EQ(popup(c.entries, c.currentIndex), c.result) << c.name;
        EXPECT_EQ(shown(), c.menu) << c.name;
        EXPECT_EQ(Menu::CrossPlatformMenu::getLiveCount(), 0) << c.name;
    }
}

TEST_F(WidgetsMenu, SlashesAndNoSeparatorsBuildTheirOwnTrees)
{
    presenter.choose({ "A", "B" }, 0);
    EXPECT_EQ(popup({ "A/B\\x", "A\\B/y" }, -1, Vudarar::SEPARATOR_SLASHES), 0);
    EXPECT_EQ(shown(), "A >\n  B >\n    x\n    y\n");

    presenter.choose({}, 0);
    EXPECT_EQ(popup({ "A\\x" }, -1, Vudarar::SEPARATOR_NONE), 0);
    EXPECT_EQ(shown(), "A\\x\n");
}

TEST_F(WidgetsMenu, EveryMenuCarriesTheStyleAndItemsPerColumnAndIsReleasedOnce)
{
    std::vector<std::int32_t> styles, columns, references;
    presenter.choose({ "G", "H" }, 0);
    TreeStructure tree(&Vudarar::SEPARATOR_BACKSLASH, 0);
    tree.addEntries(std::vector<std::string> { "G\\x", "G\\H\\y" });
    Menu menu;
    menu.itemsPerColumn = 7;
    // Walk the shown menus for their style, column count and references.
    presenter.duringNext([&] {
        EXPECT_EQ(Menu::CrossPlatformMenu::getLiveCount(), 3);
        std::vector<const COptionMenu*> pending { menu.root };
        while (! pending.empty()) {
            const COptionMenu* current = pending.back();
            pending.pop_back();
            styles.push_back(current->getStyle());
            columns.push_back(current->getNbItemsPerColumn());
            references.push_back(current->getNbReference());
            EXPECT_FALSE(current->isDirty());
            for (std::int32_t i = 0; i < current->getNbEntries(); ++i)
                if (const COptionMenu* sub = current->getEntry(i)->getSubmenu())
                    pending.push_back(sub);
        }
    });
    EXPECT_EQ(menu.popup(frame, CButtonState(), CPoint(1, 2), tree, -1), 1);
    EXPECT_EQ(styles, (std::vector<std::int32_t> { 0x401, 0x401, 0x401 }));
    EXPECT_EQ(columns, (std::vector<std::int32_t> { 7, 7, 7 }));
    // The root: the menu's own and the popup's; a submenu: the menu's and its item's.
    EXPECT_EQ(references, (std::vector<std::int32_t> { 2, 2, 2 }));
    EXPECT_EQ(Menu::CrossPlatformMenu::getLiveCount(), 0);
    EXPECT_EQ(presenter.points.back(), CPoint(1, 2));
}

TEST_F(WidgetsMenu, TheStandInMenuDrawsNothingAndTakesNoInput)
{
    auto* menu = new Menu::CrossPlatformMenu(3);
    CPoint where(1, 1);
    EXPECT_EQ(menu->onMouseDown(where, CButtonState(kLButton)), kMouseEventHandled);
    VstKeyCode key {};
    EXPECT_EQ(menu->onKeyDown(key), -1);
    EXPECT_TRUE(presenter.presented.empty());
    menu->forget();
}

TEST_F(WidgetsMenu, FlagsAreReadOnlyWhileAPopupIsBuilt)
{
    Menu menu;
    const char* text = "\x01!* word";
    EXPECT_EQ(menu.parseEntryFlags(text), 0);
    EXPECT_STREQ(text, "\x01!* word");

    presenter.choose({}, 0);
    TreeStructure tree(&Vudarar::SEPARATOR_BACKSLASH, 0);
    tree.addEntry("\x01!* word");
    tree.addEntry("\x01* ok");
    presenter.choose({}, 1);
    presenter.presented.clear();
    const std::int32_t chosen = menu.popup(frame, CButtonState(), CPoint(), tree, -1);
    EXPECT_EQ(chosen, -1) << "the first queued answer picks the disabled item";
    EXPECT_EQ(menu.popup(frame, CButtonState(), CPoint(), tree, -1), 1);
    const std::string entry = tree.getEntry(1);
    const char* after = entry.c_str();
    EXPECT_EQ(menu.parseEntryFlags(after), 0);
    EXPECT_EQ(after, entry.c_str());
}

TEST_F(WidgetsMenu, ALargeTreeBuildsEachSubmenuOnceAndReleasesAll)
{
    TreeStructure tree(&Vudarar::SEPARATOR_BACKSLASH, 0);
    constexpr int kEntries = 1000;
    constexpr int kGroups = 50;
    for (int i = 0; i < kEntries; ++i)
        tree.addEntry("group " + std::to_string(i % kGroups) + "\\item " + std::to_string(i));
    int shownMenus = 0;
    presenter.duringNext([&] { shownMenus = Menu::CrossPlatformMenu::getLiveCount(); });
    presenter.choose({ "group 7" }, 3);
    Menu menu;
    EXPECT_EQ(menu.popup(frame, CButtonState(), CPoint(), tree, -1), 3 * kGroups + 7);
    EXPECT_EQ(shownMenus, kGroups + 1);
}

} // namespace
} // namespace Felu::Test
