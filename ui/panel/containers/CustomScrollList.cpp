/*
 * Turns one row description into the boxes of a scroll list. init sizes the list from its skin
 * class, keeps the object under "rows" and takes the box rectangle from that object's class.
 * createBox then builds a fresh item from the kept description on each call, so init has to come
 * first: before it there is no row type to build from, and the answer is null.
 */
#include "ui/panel/containers/CustomScrollList.h"

#include "framework/state/JsonHelpers.h"
#include "ui/panel/items/CustomPluginUI.h"
#include "ui/panel/items/PanelItemFactory.h"
#include "ui/skin/SkinLookup.h"

namespace Vudarar {

CustomScrollList::CustomScrollList()
    : CustomScrollListBase(std::string(), kNoTag, std::string(), VSTGUI::CRect(0, 0, 1, 1), kColumns, nullptr)
{
}

CustomScrollList::~CustomScrollList() = default;

VSTGUI::CView* CustomScrollList::init(const picojson::value& params, const std::string& path,
                                      const std::string& className, CustomPluginUI* ui)
{
    CustomPanelItem::init(params, path, className, ui);
    loadProperties(Named::getClassName());
    const VSTGUI::CRect rect = Named::getRectProperty();
    setViewSize(rect, true);
    setMouseableArea(rect);
    setContainerSize(rect, false);
    basePath = path;
    // Rows are one item description: anything but an object describes no box.
    rowParams = picojson::value();
    // picojson asserts when contains or get is called on a non-object, so the type test has to
    // stand first.
    if (params.is<picojson::object>() && params.contains(kRowsKey) && params.get(kRowsKey).is<picojson::object>())
        rowParams = params.get(kRowsKey);
    std::string rowClass;
    // Rows without a class leave boxRect as it was, which is empty on a new list.
    if (readStringIfPresent(rowClass, rowParams, CustomContainer::kClassKey))
        boxRect = SkinClassLookup(rowClass).getOwnRect(GuiProperties::defaultRect);
    return this;
}

VSTGUI::CView* CustomScrollList::createBox(const VSTGUI::CRect& rect)
{
    CustomPluginUI* root = getPluginUI();
    std::string type;
    if (root == nullptr || !readStringIfPresent(type, rowParams, CustomContainer::kTypeKey))
        return nullptr;
    std::string rowClass;
    readStringIfPresent(rowClass, rowParams, CustomContainer::kClassKey);
    CustomPanelItem* item = root->getItemFactory()->create(type, rowParams, basePath, rowClass, root);
    if (item == nullptr)
        return nullptr;
    VSTGUI::CView* view = item->init(rowParams, basePath, rowClass, root);
    if (view == nullptr)
        return nullptr;
    // The caller's rectangle overrides the size the item took in its own init, and the mouse area
    // is set to match.
    view->setViewSize(rect, true);
    view->setMouseableArea(rect);
    return view;
}

// The index is ignored, since all boxes share one description.
VSTGUI::CView* CustomScrollList::createBox(const VSTGUI::CRect& rect, std::int32_t) { return createBox(rect); }

} // namespace Vudarar
