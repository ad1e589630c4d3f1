#pragma once
// A scripted tabbed panel ("TabbedPanel"): a container of tab items of which one
// is shown at a time, chosen by the script's "activeTab"; its other children
// (tab buttons, frames) stay beside the shown tab. UI thread only.

#include "ui/panel/items/CustomPanelItem.h"
#include "ui/panel/items/PanelItemFactory.h"
#include "ui/panel/containers/TabbedContainer.h"
#include "ui/toolkit/views/CViewContainer.h"

#include <cstdint>
#include <string>

namespace Vudarar {

class CustomTabContainer : public CustomPanelItem, public TabbedContainer<VSTGUI::CViewContainer> {
public:
    static constexpr const char* kItemsKey = "items";
    static constexpr const char* kTypeKey = "type";
    static constexpr const char* kClassKey = "class";
    static constexpr const char* kBackgroundColorKey = "backgroundColor";
    static constexpr const char* kBackgroundBitmapKey = "backgroundBitmap";
    static constexpr const char* kSizeKey = "size";
    static constexpr const char* kPositionKey = "position";

    explicit CustomTabContainer(const std::string& className);
    ~CustomTabContainer() override;

    VSTGUI::CView* init(const picojson::value& params, const std::string& basePath, const std::string& className,
                        CustomPluginUI* ui) override;
    VSTGUI::CView* getView() override { return isDestroying() ? nullptr : static_cast<VSTGUI::CView*>(this); }
    virtual PanelItemFactory* getItemFactory() { return &PanelItemFactory::getInstance(); }
    void onIdle() override;

    VSTGUI::CView* attachItem(CustomPanelItem* item);
    // Script "addView": a plain child beside the shown tab.
    void addItem(CustomPanelItem* item);
    // Script "removeView": unbinds and unregisters; a tab also leaves the list.
    void removeItem(CustomPanelItem* item);
    void removeAllItems();
    // Appends the item's view to the tabs, not shown.
    void addTab(CustomPanelItem* item);
    CustomPanelItem* getTab(std::int32_t index);
    std::int32_t getNumTabs() const { return static_cast<std::int32_t>(tabs.size()); }
    // The shown tab while attached, else the one asked for.
    std::int32_t getScriptActiveTab() const { return isAttached() ? activeTab : requestedTab; }

    void forgetHeldItem(CustomPanelItem* item) override;
    void releaseHeldItem(CustomPanelItem* item) override;

    bool isTypeOf(VSTGUI::IdStringPtr className) const override;

private:
    // Drops the tab at `index` from the list; `release` gives up the list's reference.
    void dropTab(std::size_t index, bool release);
    std::ptrdiff_t indexOfTab(const VSTGUI::CView* view) const;
};

} // namespace Vudarar
