/*
 * Builds a scripted panel from its class's skin sets and a JSON description, and passes pointer
 * activity on to its script. The init method sets up the item, then reads size, position and grid,
 * and only then creates the children, because added views take their cells from that grid. Look
 * queries pass through getVariant to a set held in the registry. The mouse handlers let the base
 * container act first and notify the script only about events left unhandled. Removal announces
 * deletion to children on their last reference before the base class releases them.
 */
#include "ui/panel/containers/CustomContainer.h"

#include "ui/panel/items/CustomPluginUI.h"
#include "framework/state/JsonHelpers.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace Vudarar {

namespace {

const VSTGUI::CRect kUnsizedRect(0, 0, 1, 1);

} // namespace

CustomContainer::CustomProperties::CustomProperties(const Named& item, const std::string& variant)
{
    const auto key = [&variant](const char* property) { return variantProperty(property, variant); };
    borderColor = item.getColorProperty(key("borderColor"), GuiProperties::transparentColor);
    // A border of 5 at a scale of 1.5 gives 7.5 and is stored as 7. The finite test comes before
    // the cast because converting NaN or infinity to an integer is undefined.
    const float scaled = static_cast<float>(item.getIntProperty(key("border"), 0)) * GuiProperties::uiScale;
    borderWidth = std::isfinite(scaled) ? static_cast<std::int32_t>(std::trunc(scaled)) : 0;
    borderMask = IBorderDrawer::parseBorderMask(item.getStringProperty(key("borderMask")));
    backgroundBitmap = item.getBitmapProperty(key("backgroundBitmap"));
    backgroundColor = item.getColorProperty(key("backgroundColor"), GuiProperties::transparentColor);
    overlayBitmap = item.getBitmapProperty(key("overlayBitmap"));
    overlayOverChilds = item.getBoolProperty(key("overlayOverChilds"), true);
    borderOverChilds = item.getBoolProperty(key("borderOverChilds"), false);
    stretchBackgroundBitmap = item.getBoolProperty(key("stretchBackgroundBitmap"), true);
}

CustomContainer::CustomContainer() : CustomContainerBase(std::string(), kNoTag, kUnsizedRect)
{
    // The generic look of the skin class, until the panel's class is known.
    applyProperties(NamedContainer<&CustomClassName>::getProperties(VARIANT_NONE));
    // Read from the generic skin class here; init reads the same key again from the panel's own
    // class.
    hoverEnabled = NamedObject<&CustomClassName>::getBoolProperty(kHasHoverKey, false);
    strategy.enabled = true;
}

CustomContainer::CustomContainer(const std::string& className) : CustomContainer()
{
    // The name must be set before the geometry is loaded, since the skin keys are looked up under
    // it.
    setClassName(className);
    loadGeometry();
}

CustomContainer::CustomContainer(const VSTGUI::CRect& size, const std::string& className)
    : CustomContainerBase(className, kNoTag, size)
{
    strategy.enabled = false;
}

CustomContainer::~CustomContainer()
{
    // Relayout is switched off before the children go, as placing the remaining ones again would
    // be pointless in a dying panel. The removeAll call below resolves to this class's version,
    // because any derived part is already destroyed.
    relayoutEnabled = false;
    // Children go while the panel is whole, so their last notifications see it intact.
    removeAll(true);
}

// ---- Item.

VSTGUI::CView* CustomContainer::init(const picojson::value& params, const std::string& basePath,
                                     const std::string& className, CustomPluginUI* ui)
{
    CustomPanelItem::init(params, basePath, className, ui);
    // Needs the class name passed to the base init, and must precede readItems so that the
    // children land in the configured grid.
    loadGeometry();
    hoverEnabled = Named::getBoolProperty(kHasHoverKey, false);
    readItems(params, basePath, ui);
    return this;
}

PanelItemFactory* CustomContainer::getItemFactory() { return &PanelItemFactory::getInstance(); }

void CustomContainer::readItems(const picojson::value& params, const std::string& basePath, CustomPluginUI* ui)
{
    if (!jsonHasArray(params, kItemsKey))
        return;
    // Without a UI, the panel's own virtual getter supplies the factory.
    PanelItemFactory* factory = ui != nullptr ? ui->getItemFactory() : getItemFactory();
    // A copy: an item's init may not touch the description, but the panel's may be replaced.
    const picojson::array entries = jsonMember(params, kItemsKey)->get<picojson::array>();
    for (const picojson::value& entry : entries) {
        // Entries that are not objects, lack a type or yield no item are passed over without
        // moving the grid cursor; only a "none" entry leaves a cell empty on purpose.
        if (!entry.is<picojson::object>())
            continue;
        std::string type;
        if (!readStringIfPresent(type, entry, kTypeKey))
            continue;
        if (type == kNoneType) {
            skipCell();
            continue;
        }
        CustomPanelItem* item = factory->create(type, entry, basePath, Named::getClassName(), ui);
        if (item == nullptr)
            continue;
        std::string className;
        // An entry without a class is named after the panel and the next view number: with two
        // views already in "Mixer", it becomes "Mixer.3". A modal item is not added here, so the
        // entry after it can get the same number. If the panel has no name, the item's stays
        // empty.
        if (!readStringIfPresent(className, entry, kClassKey) && !Named::getClassName().empty())
            className = Named::getClassName() + "." + std::to_string(getNbViews() + 1);
        VSTGUI::CView* view = item->init(entry, basePath, className, ui);
        if (view == nullptr)
            continue;
        bool modal = false;
        readBoolIfPresent(modal, entry, kModalKey);
        if (!modal)
            addView(view);
        // Runs after addView, whose grid placement would otherwise replace a position given by the
        // entry.
        placeAtEntryPosition(view, entry);
    }
}

VSTGUI::CView* CustomContainer::attachItem(CustomPanelItem* item) { return attachChild(item); }

void CustomContainer::addItem(CustomPanelItem* item)
{
    if (VSTGUI::CView* view = attachItem(item))
        addView(view);
}

void CustomContainer::registerItemOnly(CustomPanelItem* item) { attachItem(item); }

void CustomContainer::removeItem(CustomPanelItem* item)
{
    if (item == nullptr)
        return;
    detachChild(item);
    VSTGUI::CView* view = item->getView();
    // An item that was only registered is not a child view, so for it the work ends with the
    // detachment above.
    if (view != nullptr && isChild(view))
        removeView(view, true);
}

void CustomContainer::removeAllItems() { removeAll(true); }

// A reference count of 1 means that the panel holds the last reference. A view that is also held
// elsewhere survives the removal, so no deletion is announced for it.
bool CustomContainer::removeView(VSTGUI::CView* view, bool withForget)
{
    // A child released for the last time hears "whenDeleted" while it is whole.
    if (withForget && view != nullptr && view->getNbReference() == 1 && isChild(view))
        if (auto* item = dynamic_cast<CustomPanelItem*>(view))
            item->announceDeletion();
    return CustomContainerBase::removeView(view, withForget);
}

bool CustomContainer::removeAll(bool withForget)
{
    if (withForget) {
        // Collected before anything is announced, so the walk over child indices is finished when
        // the notifications start.
        std::vector<CustomPanelItem*> doomed;
        for (std::size_t i = 0; i < getNbViews(); ++i)
            if (VSTGUI::CView* child = VSTGUI::CViewContainer::getView(i); child->getNbReference() == 1)
                if (auto* item = dynamic_cast<CustomPanelItem*>(child))
                    doomed.push_back(item);
        for (CustomPanelItem* item : doomed)
            item->announceDeletion();
    }
    return CustomContainerBase::removeAll(withForget);
}

void CustomContainer::loadGeometry()
{
    // Geometry comes from the plain variant, so a hover or other variant with a different bitmap
    // does not resize the panel.
    const CustomProperties* set = getCustomProperties(VARIANT_NONE);
    applyProperties(set);
    VSTGUI::CPoint size;
    // The background bitmap decides the size, and the size key counts only without one. A 200 by
    // 100 bitmap at position (10, 20) gives the rectangle (10, 20, 210, 120).
    if (set->backgroundBitmap != nullptr)
        size = VSTGUI::CPoint(set->backgroundBitmap->getWidth(), set->backgroundBitmap->getHeight());
    else
        getVariantPointProperty(size, kSizeKey, GuiProperties::defaultPoint, VARIANT_NONE);
    const VSTGUI::CPoint position = Named::getPointProperty(kPositionKey, GuiProperties::defaultPoint);
    // Written directly: no resize message and no redraw.
    this->size = VSTGUI::CRect(position.x, position.y, position.x + size.x, position.y + size.y);
    loadGridLayout();
    // The direct write above changes only the rectangle, so the mouse area is set to match it
    // here.
    setMouseableArea(this->size);
}

void CustomContainer::loadGridLayout()
{
    const VSTGUI::CPoint grid = Named::getPointProperty(kGridKey, GuiProperties::defaultPoint);
    // Counts are cut toward zero: a grid.x of 2.9 gives 2 columns, while 0.5 gives 0 and turns the
    // grid off below.
    const auto columns = static_cast<std::int32_t>(std::trunc(grid.x));
    const auto rows = static_cast<std::int32_t>(std::trunc(grid.y));
    const double scale = GuiProperties::uiScale;
    // Paddings are whole numbers in the skin and are scaled here, so 4 at a scale of 1.5 becomes
    // 6.
    const double left = Named::getIntProperty(kPaddingLeftKey, 0) * scale;
    const double top = Named::getIntProperty(kPaddingTopKey, 0) * scale;
    const double right = Named::getIntProperty(kPaddingRightKey, 0) * scale;
    const double bottom = Named::getIntProperty(kPaddingBottomKey, 0) * scale;
    // One count of zero or less is enough to disable the layout. The strategy then keeps its
    // earlier grid and margins, as neither setter is reached.
    if (columns <= 0 || rows <= 0) {
        strategy.enabled = false;
        return;
    }
    strategy.setGrid(columns, rows);
    strategy.setMargins(left, top, right, bottom);
}

void CustomContainer::skipCell()
{
    strategy.skip(1, 0);
}

// ---- Look.

CustomContainer::CustomProperties* CustomContainer::getCustomProperties(const std::string& variant) const
{
    return Named::Registry::get<CustomProperties>(*this, variant);
}

const ContainerProperties* CustomContainer::getProperties(const std::string& variant)
{
    return getCustomProperties(variant);
}

const IBorderDrawer::IBorderProperties* CustomContainer::getBorderProperties()
{
    return getCustomProperties(getVariant());
}

const std::string& CustomContainer::getVariant() const
{
    // An explicitly set variant wins over hover, so while one is set, entering or leaving the
    // panel does not change the look.
    if (!variant.empty())
        return variant;
    return hovered ? VARIANT_HOVER : VARIANT_NONE;
}

VSTGUI::CBitmap* CustomContainer::getCurrentBackgroundBitmap() { return getCustomProperties(getVariant())->backgroundBitmap; }

VSTGUI::CColor CustomContainer::getCurrentBackgroundColor() { return getCustomProperties(getVariant())->backgroundColor; }

void CustomContainer::onHoverChanged()
{
    // Relies on `hovered` already holding its new value, since getVariant reads it. The look is
    // applied and a redraw requested before the script is told, so whenEnter and whenLeave run
    // with the new look in place.
    applyProperties(getCustomProperties(getVariant()));
    invalid();
    PanelDispatchScope scope;
    notifyScript(hovered ? kWhenEnter : kWhenLeave);
}

// ---- Mouse.

VSTGUI::CMouseEventResult CustomContainer::onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    PanelDispatchScope scope;
    const VSTGUI::CMouseEventResult result = VSTGUI::CViewContainer::onMouseDown(where, buttons);
    // Children have had the press by now; a panel with its mouse disabled only withholds its own
    // notification.
    if (!getMouseEnabled())
        return result;
    if (result == VSTGUI::kMouseEventNotImplemented || result == VSTGUI::kMouseEventNotHandled) {
        // A press the script takes is reported as handled, so moves and the release follow.
        // Otherwise it still counts as handled, which keeps it from views behind the panel, but no
        // further events are asked for.
        if (notifyMouseDown(buttons, where))
            return VSTGUI::kMouseEventHandled;
        return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    return result;
}

VSTGUI::CMouseEventResult CustomContainer::onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    PanelDispatchScope scope;
    const VSTGUI::CMouseEventResult result = VSTGUI::CViewContainer::onMouseMoved(where, buttons);
    // Only a move that nothing inside took is offered to the script; if the script declines, the
    // base result goes back unchanged.
    if ((result == VSTGUI::kMouseEventNotImplemented || result == VSTGUI::kMouseEventNotHandled)
        && notifyMouseMoved(buttons, where))
        return VSTGUI::kMouseEventHandled;
    return result;
}

VSTGUI::CMouseEventResult CustomContainer::onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    PanelDispatchScope scope;
    const VSTGUI::CMouseEventResult result = VSTGUI::CViewContainer::onMouseUp(where, buttons);
    // The release follows the same rule as a move: the base container comes first, then the
    // script.
    if ((result == VSTGUI::kMouseEventNotImplemented || result == VSTGUI::kMouseEventNotHandled)
        && notifyMouseUp(buttons, where))
        return VSTGUI::kMouseEventHandled;
    return result;
}

bool CustomContainer::isTypeOf(VSTGUI::IdStringPtr className) const
{
    // Null is ruled out before strcmp, which may not receive it; names other than this class's are
    // left to the base classes.
    return (className != nullptr && std::strcmp(className, "CustomContainer") == 0)
           || CustomContainerBase::isTypeOf(className);
}

} // namespace Vudarar
