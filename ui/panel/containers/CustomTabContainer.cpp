/*
 * Keeps a list of tab views, of which one at a time is also a child of the container, next to
 * plain children that are not tabs. The list owns one reference to each tab, and the shown tab has
 * a second one as a child, so a tab is hidden before its list reference is released. Each removal
 * from the list goes through dropTab, which keeps activeTab and requestedTab in step with the
 * shifted indexes. An item's holder field points back here while it is in the list.
 */
#include "ui/panel/containers/CustomTabContainer.h"

#include "framework/state/JsonHelpers.h"
#include "ui/panel/items/CustomPluginUI.h"
#include "ui/skin/GuiProperties.h"

#include <cstring>

namespace Vudarar {

CustomTabContainer::CustomTabContainer(const std::string& className)
    : CustomPanelItem(className, kNoTag), TabbedContainer<VSTGUI::CViewContainer>(VSTGUI::CRect(0, 0, 1, 1))
{
}

CustomTabContainer::~CustomTabContainer()
{
    // The shown tab leaves the children (giving up the child's reference), each tab's
    // list reference is released once, then the other children go.
    hideActiveTab();
    // Dropping from the end means no remaining tab has to shift.
    while (!tabs.empty())
        dropTab(tabs.size() - 1, true);
    removeAll(true);
    beginDestruction();
}

VSTGUI::CView* CustomTabContainer::init(const picojson::value& params, const std::string& basePath,
                                        const std::string& className, CustomPluginUI* ui)
{
    CustomPanelItem::init(params, basePath, className, ui);
    VSTGUI::CColor color;
    getVariantColorProperty(color, kBackgroundColorKey, GuiProperties::defaultColor, VARIANT_NONE);
    setBackgroundColor(color);
    VSTGUI::CPoint extent;
    // A background bitmap decides the size, and the "size" key is read only without one.
    if (CBitmapEx* bitmap = getBitmapProperty(kBackgroundBitmapKey)) {
        setBackground(bitmap);
        extent = VSTGUI::CPoint(bitmap->getWidth(), bitmap->getHeight());
    } else {
        getVariantPointProperty(extent, kSizeKey, GuiProperties::defaultPoint, VARIANT_NONE);
    }
    const VSTGUI::CPoint position = getPointProperty(kPositionKey, GuiProperties::defaultPoint);
    // Position plus extent gives the edges: a 300 by 200 bitmap at 10, 20 yields 10, 20, 310, 220.
    size = VSTGUI::CRect(position.x, position.y, position.x + extent.x, position.y + extent.y);

    if (jsonHasArray(params, kItemsKey)) {
        PanelItemFactory* factory = ui != nullptr ? ui->getItemFactory() : getItemFactory();
        const picojson::array entries = jsonMember(params, kItemsKey)->get<picojson::array>();
        for (const picojson::value& entry : entries) {
            // A malformed entry is skipped and does not stop the ones after it, so a tab's index
            // counts built tabs, not entries.
            if (!entry.is<picojson::object>())
                continue;
            std::string type;
            if (!readStringIfPresent(type, entry, kTypeKey))
                continue;
            CustomPanelItem* item = factory->create(type, entry, basePath, getClassName(), ui);
            if (item == nullptr)
                continue;
            std::string tabClass;
            if (!readStringIfPresent(tabClass, entry, kClassKey) && !getClassName().empty())
                tabClass = getClassName() + "." + std::to_string(getNbViews() + 1);
            VSTGUI::CView* view = item->init(entry, basePath, tabClass, ui);
            if (view == nullptr)
                continue;
            // The list takes over the new view's reference; the view is not added as a child until
            // it is shown.
            tabs.push_back(view);
            item->holder = this;
            placeAtEntryPosition(view, entry);
        }
        setActiveTab(0);
    }
    setMouseableArea(size);
    return this;
}

void CustomTabContainer::onIdle()
{
    PanelDispatchScope scope;
    notifyScript(kWhenIdle);
}

VSTGUI::CView* CustomTabContainer::attachItem(CustomPanelItem* item) { return attachChild(item); }

void CustomTabContainer::addItem(CustomPanelItem* item)
{
    // The view goes straight to the base container and never enters the tab list.
    if (VSTGUI::CView* view = attachItem(item))
        VSTGUI::CViewContainer::addView(view);
}

void CustomTabContainer::removeItem(CustomPanelItem* item)
{
    if (item == nullptr)
        return;
    detachChild(item);
    VSTGUI::CView* view = item->getView();
    if (view == nullptr)
        return;
    const std::ptrdiff_t index = indexOfTab(view);
    // The test for a negative index comes first, so a plain child cannot match activeTab when no
    // tab is shown.
    if (index >= 0 && index == activeTab) {
        // The shown tab: out of the children and out of the list.
        hideActiveTab();
        dropTab(static_cast<std::size_t>(index), true);
        return;
    }
    if (isChild(view)) {
        // With one reference left, removeView will destroy the view, so the item is told
        // beforehand.
        if (view->getNbReference() == 1)
            item->announceDeletion();
        removeView(view, true);
    }
}

// Takes out the shown tab and the plain children; tabs that are not shown stay in the list.
void CustomTabContainer::removeAllItems()
{
    if (activeTab != kNoTab) {
        // The index is saved because hiding the tab may reset activeTab.
        const auto shown = static_cast<std::size_t>(activeTab);
        hideActiveTab();
        dropTab(shown, true);
    }
    for (std::size_t i = 0; i < getNbViews(); ++i)
        if (VSTGUI::CView* child = VSTGUI::CViewContainer::getView(i); child->getNbReference() == 1)
            if (auto* item = dynamic_cast<CustomPanelItem*>(child))
                item->announceDeletion();
    removeAll(true);
}

void CustomTabContainer::addTab(CustomPanelItem* item)
{
    VSTGUI::CView* view = attachItem(item);
    // Refuses a view already listed and an item that has a holder, since a second entry would
    // release the same reference twice. The null test must stay first, as it guards the access to
    // item.
    if (view == nullptr || indexOfTab(view) >= 0 || item->holder != nullptr)
        return;
    // The list takes over the item's reference.
    tabs.push_back(view);
    item->holder = this;
}

CustomPanelItem* CustomTabContainer::getTab(std::int32_t index)
{
    if (index < 0 || index >= getNumTabs())
        return nullptr;
    return dynamic_cast<CustomPanelItem*>(tabs[static_cast<std::size_t>(index)]);
}

// Compares items by casting each listed view, not through getView, which returns null for a
// CustomTabContainer that is being destroyed.
void CustomTabContainer::forgetHeldItem(CustomPanelItem* item)
{
    // The tab is being destroyed: the list lets it go without a release.
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (dynamic_cast<CustomPanelItem*>(tabs[i]) == item) {
            dropTab(i, false);
            return;
        }
}

void CustomTabContainer::releaseHeldItem(CustomPanelItem* item)
{
    VSTGUI::CView* view = item != nullptr ? item->getView() : nullptr;
    const std::ptrdiff_t index = indexOfTab(view);
    if (index < 0)
        return;
    // Hiding comes first, while activeTab still names this tab; dropTab would clear it and leave
    // the view among the children.
    if (index == activeTab)
        hideActiveTab();
    dropTab(static_cast<std::size_t>(index), true);
}

// The index must be below tabs.size(); it is not checked here. Later tabs move down by one, and so
// do the stored indexes: with activeTab 2 and requestedTab 3, dropping tab 1 leaves 1 and 2, while
// dropping tab 2 leaves kNoTab and 2.
void CustomTabContainer::dropTab(std::size_t index, bool release)
{
    VSTGUI::CView* view = tabs[index];
    tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(index));
    const auto position = static_cast<std::int32_t>(index);
    if (activeTab == position)
        activeTab = kNoTab;
    else if (activeTab > position)
        --activeTab;
    if (requestedTab == position)
        requestedTab = kNoTab;
    else if (requestedTab > position)
        --requestedTab;
    auto* item = dynamic_cast<CustomPanelItem*>(view);
    // The link back is cut before the release, so an item destroyed by forget no longer points at
    // this container.
    if (item != nullptr)
        item->holder = nullptr;
    if (!release)
        return;
    if (item != nullptr && view->getNbReference() == 1)
        item->announceDeletion();
    view->forget();
}

std::ptrdiff_t CustomTabContainer::indexOfTab(const VSTGUI::CView* view) const
{
    if (view == nullptr)
        return -1;
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i] == view)
            return static_cast<std::ptrdiff_t>(i);
    return -1;
}

// Names other than this class's own are passed up, so the container also answers to its base view
// types.
bool CustomTabContainer::isTypeOf(VSTGUI::IdStringPtr className) const
{
    return (className != nullptr && std::strcmp(className, "CustomTabContainer") == 0)
           || VSTGUI::CViewContainer::isTypeOf(className);
}

} // namespace Vudarar
