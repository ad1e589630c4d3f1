#pragma once
// A box that pops up a menu of entries carrying values of type T when clicked:
// the subclass fills the menu and receives the chosen entry's value and label.
// The menu tree lives only while the menu is open. UI thread only.

#include "ui/toolkit/views/CButtonState.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/widgets/lists/Menu.h"
#include "ui/widgets/lists/TreeStructure.h"

#include <cstdint>
#include <string>

namespace Vudarar {

template <class Box, typename T, class Tree = TreeStructureWithData<T>>
class WidgetWithMenu : public Box {
public:
    static constexpr std::int32_t kItemsPerColumn = 16;
    static constexpr std::int32_t kNoTickedEntry = -1;

    using Box::Box;

    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override
    {
        if (acceptsMenuClick(buttons))
            return openMenu(where, buttons);
        return Box::onMouseDown(where, buttons);
    }

    // The left button alone among the five mouse buttons; modifier keys do not matter.
    virtual bool acceptsMenuClick(const VSTGUI::CButtonState& buttons)
    {
        return buttons.getButtonState() == VSTGUI::kLButton;
    }
    // The characters that split an entry label into its submenu path.
    virtual std::string getMenuSeparators() { return SEPARATOR_BACKSLASH; }
    virtual void fillMenu(Tree& tree) = 0;
    // `label` is the chosen entry's whole label, flag prefix and separators included.
    virtual void onChoice(const T& data, const std::string& label) = 0;
    // The entry to tick, or kNoTickedEntry.
    virtual std::int32_t getSelectedIndex(const Tree& tree) { return kNoTickedEntry; }
    virtual std::int32_t getItemsPerColumn() { return kItemsPerColumn; }
    // Where the menu opens, in the coordinates of `where` (the view's parent).
    virtual VSTGUI::CPoint getMenuPosition(const VSTGUI::CPoint& where) { return where; }

    // Shows the menu and hands a choice to onMenuResult; the click is always consumed.
    virtual VSTGUI::CMouseEventResult openMenu(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
    {
        lastClick = where;
        const std::string separators = getMenuSeparators();
        Tree tree(&separators);
        fillMenu(tree);
        if (VSTGUI::CFrame* frame = VSTGUI::CView::getFrame(); frame != nullptr) {
            VSTGUI::CPoint at = getMenuPosition(where);
            this->localToFrame(at);
            Menu menu;
            menu.itemsPerColumn = getItemsPerColumn();
            const std::int32_t chosen = menu.popup(frame, buttons, at, tree, getSelectedIndex(tree));
            if (chosen >= 0)
                onMenuResult(menu, tree, chosen);
        }
        return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // An entry without a value of its own gets a default value.
    virtual void onMenuResult(Menu& menu, Tree& tree, std::int32_t index)
    {
        const auto entry = static_cast<std::size_t>(index);
        const T data = tree.getValue(entry);
        onChoice(data, tree.getEntry(entry));
    }

    const VSTGUI::CPoint& getLastClick() const { return lastClick; }

protected:
    VSTGUI::CPoint lastClick { 0, 0 };
};

} // namespace Vudarar
