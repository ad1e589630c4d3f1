#pragma once
// A container that keeps an ordered list of tab views and shows one of them as
// its child; a tab asked for before the container is attached is shown when it
// is. The list holds one reference of each tab, the shown child one more.
// UI thread only.

#include "ui/toolkit/views/CView.h"
#include "ui/toolkit/views/CViewContainer.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Vudarar {

template <class Container>
class TabbedContainer : public Container {
public:
    static constexpr std::int32_t kNoTab = -1;

    template <class... Args>
    explicit TabbedContainer(Args&&... args) : Container(std::forward<Args>(args)...)
    {
    }

    bool attached(VSTGUI::CView* parent) override
    {
        const bool result = Container::attached(parent);
        if (requestedTab != kNoTab)
            setActiveTab(requestedTab);
        return result;
    }

    // Ignored for an index out of the list or the tab shown already.
    virtual void setActiveTab(std::int32_t index)
    {
        if (index < 0 || index == activeTab || index >= static_cast<std::int32_t>(tabs.size()))
            return;
        requestedTab = index;
        if (!this->isAttached())
            return;
        hideActiveTab();
        activeTab = index;
        VSTGUI::CView* tab = tabs[static_cast<std::size_t>(index)];
        tab->remember();
        Container::addView(tab);
    }
    std::int32_t getActiveTab() const { return activeTab; }

    // Takes the shown tab out of the children (its list reference stays).
    void hideActiveTab()
    {
        if (activeTab == kNoTab)
            return;
        VSTGUI::CView* shown = tabs[static_cast<std::size_t>(activeTab)];
        activeTab = kNoTab;
        if (this->isChild(shown))
            Container::removeView(shown, true);
    }

    std::int32_t activeTab = kNoTab;
    std::int32_t requestedTab = kNoTab;
    std::vector<VSTGUI::CView*> tabs;
};

} // namespace Vudarar
