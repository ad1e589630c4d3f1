#pragma once
// Shows option menus as JUCE pop-up menus, synchronously at the point (the shell
// allows JUCE's modal loops); dismissed when there is no display. UI thread.

#include "ui/toolkit/views/COptionMenu.h"

#include <vector>

namespace juce { class PopupMenu; }

namespace VSTGUI {

class JucePopupMenuPresenter : public IMenuPresenter {
public:
    MenuChoice present(const COptionMenu& menu, CFrame* frame, const CPoint& whereInFrame) override;

    // Fills `popup` with the menu's entries: submenus, separators, disabled and ticked
    // entries, titles as section headers. Item id i + 1 is choice i of `choices`.
    static void build(const COptionMenu& menu, juce::PopupMenu& popup, std::vector<MenuChoice>& choices);
    // Columns the menu is shown in: its entries over its items per column (0: JUCE decides).
    static int columnCount(const COptionMenu& menu);
};

} // namespace VSTGUI
