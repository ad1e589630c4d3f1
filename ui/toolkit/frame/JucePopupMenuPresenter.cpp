#include "ui/toolkit/frame/JucePopupMenuPresenter.h"

#include "ui/toolkit/frame/CFrame.h"
#include "ui/toolkit/frame/EditorHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace VSTGUI {

void JucePopupMenuPresenter::build(const COptionMenu& menu, juce::PopupMenu& popup, std::vector<MenuChoice>& choices)
{
    for (std::int32_t i = 0; i < menu.getNbEntries(); ++i) {
        const CMenuItem* item = menu.getEntry(i);
        const juce::String title = juce::String::fromUTF8(item->getTitle().c_str());
        if (item->isSeparator()) {
            popup.addSeparator();
        } else if (item->isTitle()) {
            popup.addSectionHeader(title);
        } else if (const COptionMenu* submenu = item->getSubmenu()) {
            juce::PopupMenu inner;
            build(*submenu, inner, choices);
            popup.addSubMenu(title, inner, item->isEnabled(), nullptr, item->isChecked());
        } else {
            choices.push_back({ &menu, i });
            popup.addItem(static_cast<int>(choices.size()), title, item->isEnabled(), item->isChecked());
        }
    }
}

int JucePopupMenuPresenter::columnCount(const COptionMenu& menu)
{
    const std::int32_t perColumn = menu.getNbItemsPerColumn();
    if (perColumn <= 0 || menu.getNbEntries() == 0)
        return 0;
    return static_cast<int>((menu.getNbEntries() + perColumn - 1) / perColumn);
}

MenuChoice JucePopupMenuPresenter::present(const COptionMenu& menu, CFrame* frame, const CPoint& whereInFrame)
{
#if JUCE_MODAL_LOOPS_PERMITTED
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return {};
    juce::PopupMenu popup;
    std::vector<MenuChoice> choices;
    build(menu, popup, choices);
    auto options = juce::PopupMenu::Options();
    if (const int columns = columnCount(menu); columns > 0)
        options = options.withMinimumNumColumns(columns).withMaximumNumColumns(columns);
    auto* host = frame != nullptr ? dynamic_cast<EditorHost*>(frame->getPlatformFrame()) : nullptr;
    if (host != nullptr && host->isShowing()) {
        const auto at = host->localPointToGlobal(juce::Point<int>(static_cast<int>(std::lround(whereInFrame.x)),
                                                                  static_cast<int>(std::lround(whereInFrame.y))));
        options = options.withTargetScreenArea(juce::Rectangle<int>(at.x, at.y, 1, 1));
    }
    const int result = popup.showMenu(options);
    if (result <= 0 || result > static_cast<int>(choices.size()))
        return {};
    return choices[static_cast<std::size_t>(result - 1)];
#else
    (void) menu;
    (void) frame;
    (void) whereInFrame;
    return {};
#endif
}

} // namespace VSTGUI
