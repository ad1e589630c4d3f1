/*
 * Runs a scroll view whose content is made of panel items and exposes it to the panel's scripts.
 * init applies the skin and builds an optional first item; after that, scripts add and remove
 * items, resize the scrolled area, and switch or move the bars. Removal by either route ends in
 * the removeView and removeAll overrides, which announce an item's deletion while it still exists.
 * Mouse presses and releases go to the scroll view first, and the script is notified only of those
 * left unhandled.
 */
#include "ui/panel/containers/CustomScrollingContainer.h"

#include "framework/state/JsonHelpers.h"
#include "ui/panel/items/CustomPluginUI.h"
#include "ui/panel/items/PanelItemFactory.h"
#include "ui/panel/scripting/PanelScriptClasses.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Vudarar {

namespace {

// Scrollbar values are fractions of the scrollable range, not pixels, so these bounds hold for any
// content size.
constexpr float kScrollStart = 0.0f;
constexpr float kScrollEnd = 1.0f;

// Both codes mean that nobody took the event; any other result counts as an answer and keeps the
// script out.
bool isUnhandled(VSTGUI::CMouseEventResult result)
{
    return result == VSTGUI::kMouseEventNotHandled || result == VSTGUI::kMouseEventNotImplemented;
}

} // namespace

CustomScrollingContainer::CustomScrollingContainer(const std::string& className)
    : CustomScrollingContainerBase(className, kNoTag)
{
}

CustomScrollingContainer::~CustomScrollingContainer() = default;

VSTGUI::CView* CustomScrollingContainer::init(const picojson::value& params, const std::string& basePath,
                                              const std::string& className, CustomPluginUI* ui)
{
    CustomPanelItem::init(params, basePath, className, ui);
    const VSTGUI::CRect rect = Named::getRectProperty();
    setViewSize(rect, true);
    setMouseableArea(rect);
    // The scrolled area starts at 0, 0 with the panel's own width and height, wherever the panel
    // lies in its parent; setScriptContainerSize replaces it later.
    IScrollingContainer::setContainerSize(VSTGUI::CRect(0, 0, rect.getWidth(), rect.getHeight()), false);
    // The whole style: an automatic hide the generic look asked for is dropped.
    applyStyle(kPanelStyle);
    // The scaled width is cut to whole pixels: a width of 15 at a uiScale of 1.5 gives 22.5 and
    // ends as 22.
    const float width = static_cast<float>(Named::getIntProperty(kScrollbarWidthKey, ScrollbarDrawer::kDefaultScrollbarWidth))
                        * GuiProperties::uiScale;
    setScrollbarWidth(std::trunc(width));
    ScrollingContainer::setBackgroundColor(
        Named::getColorProperty(kBackgroundColorKey, GuiProperties::transparentColor));
    // The drawer's properties are loaded before they are applied; in the other order the bars
    // would be set up from the values held before this class was read.
    ScrollbarDrawer::loadProperties(Named::getClassName());
    applyScrollbarDrawer();
    readContent(params, basePath, ui);
    return this;
}

// Builds the one item described under "content". A null ui, a missing or non-object entry, an
// entry without a type, or a factory or item that yields null ends the method quietly, and the
// rest of the panel stays usable without that item.
void CustomScrollingContainer::readContent(const picojson::value& params, const std::string& basePath,
                                           CustomPluginUI* ui)
{
    if (ui == nullptr || !params.is<picojson::object>() || !params.contains(kContentKey))
        return;
    const picojson::value content = params.get(kContentKey);
    std::string type;
    if (!content.is<picojson::object>() || !readStringIfPresent(type, content, CustomContainer::kTypeKey))
        return;
    CustomPanelItem* item = ui->getItemFactory()->create(type, content, basePath, Named::getClassName(), ui);
    if (item == nullptr)
        return;
    std::string className;
    // An entry without a class gets a numbered one below the panel's: in a panel of class "Main"
    // with no views yet, the item becomes "Main.1". If the panel has no class either, the name
    // stays empty.
    if (!readStringIfPresent(className, content, CustomContainer::kClassKey) && !Named::getClassName().empty())
        className = Named::getClassName() + "." + std::to_string(getScrollContainer()->getNbViews() + 1);
    VSTGUI::CView* view = item->init(content, basePath, className, ui);
    if (view == nullptr)
        return;
    bool modal = false;
    readBoolIfPresent(modal, content, CustomContainer::kModalKey);
    // A modal item is initialised and placed like the others, but does not become a child of the
    // scrolled content here.
    if (!modal)
        addView(view);
    placeAtEntryPosition(view, content);
}

// ---- Items.

VSTGUI::CView* CustomScrollingContainer::attachItem(CustomPanelItem* item) { return attachChild(item); }

// Nothing is added when attaching yields no view.
void CustomScrollingContainer::addItem(CustomPanelItem* item)
{
    if (VSTGUI::CView* view = attachItem(item))
        addView(view);
}

// Detaches the item from the script side first, then takes its view out if it is a direct child of
// the scrolled content. The call goes through the override below, so a last release is still
// announced.
void CustomScrollingContainer::removeItem(CustomPanelItem* item)
{
    if (item == nullptr)
        return;
    detachChild(item);
    VSTGUI::CView* view = item->getView();
    if (view != nullptr && getScrollContainer()->isChild(view))
        removeView(view, true);
}

void CustomScrollingContainer::removeAllItems() { removeAll(true); }

bool CustomScrollingContainer::removeView(VSTGUI::CView* view, bool withForget)
{
    // A count of 1 means the container holds the last reference, so the base call will destroy the
    // view. The announcement must come before it, while the item is intact. With withForget false,
    // or with another owner left, the view lives on and nothing is announced.
    if (withForget && view != nullptr && view->getNbReference() == 1 && getScrollContainer()->isChild(view))
        if (auto* item = dynamic_cast<CustomPanelItem*>(view))
            item->announceDeletion();
    return ScrollingContainer::removeView(view, withForget);
}

bool CustomScrollingContainer::removeAll(bool withForget)
{
    if (withForget) {
        VSTGUI::CScrollContainer* content = getScrollContainer();
        // Items are collected first and announced afterwards, which keeps whatever an announcement
        // sets off out of the walk by index.
        std::vector<CustomPanelItem*> doomed;
        for (std::size_t i = 0; i < content->getNbViews(); ++i)
            if (VSTGUI::CView* child = content->getView(i); child->getNbReference() == 1)
                if (auto* item = dynamic_cast<CustomPanelItem*>(child))
                    doomed.push_back(item);
        for (CustomPanelItem* item : doomed)
            item->announceDeletion();
    }
    return ScrollingContainer::removeAll(withForget);
}

// ---- Scrolled area, bars and position.

void CustomScrollingContainer::setScriptContainerSize(std::int32_t width, std::int32_t height)
{
    IScrollingContainer::setContainerSize(VSTGUI::CRect(0, 0, width, height), false);
    applyScrollbarDrawer();
}

// Changes one flag and keeps the others: clearing kHorizontalScrollbar from kPanelStyle leaves the
// vertical bar and kDontDrawFrame set.
void CustomScrollingContainer::setStyleBit(std::int32_t bit, bool on)
{
    applyStyle(on ? (getStyle() | bit) : (getStyle() & ~bit));
}

bool CustomScrollingContainer::hasHorizontalScrollbar() const { return (getStyle() & kHorizontalScrollbar) != 0; }
void CustomScrollingContainer::setHasHorizontalScrollbar(bool on) { setStyleBit(kHorizontalScrollbar, on); }
bool CustomScrollingContainer::hasVerticalScrollbar() const { return (getStyle() & kVerticalScrollbar) != 0; }
void CustomScrollingContainer::setHasVerticalScrollbar(bool on) { setStyleBit(kVerticalScrollbar, on); }

float CustomScrollingContainer::getHorizontalScroll() const
{
    // A direction without a bar reads as 0, the start position.
    const VSTGUI::CScrollbar* bar = getHorizontalScrollbar();
    return bar != nullptr ? bar->getValue() : kScrollStart;
}

float CustomScrollingContainer::getVerticalScroll() const
{
    const VSTGUI::CScrollbar* bar = getVerticalScrollbar();
    return bar != nullptr ? bar->getValue() : kScrollStart;
}

void CustomScrollingContainer::setHorizontalScroll(float value) { setScroll(getHorizontalScrollbar(), value); }
void CustomScrollingContainer::setVerticalScroll(float value) { setScroll(getVerticalScrollbar(), value); }

void CustomScrollingContainer::setScroll(VSTGUI::CScrollbar* bar, float value)
{
    // NaN is turned away here because std::clamp would pass it through: its comparisons with both
    // bounds are false. Other values are limited, so 1.7 becomes 1 and -0.2 becomes 0.
    if (bar == nullptr || std::isnan(value))
        return;
    bar->setValue(std::clamp(value, kScrollStart, kScrollEnd));
    bar->invalid();
    // Setting the bar's value does not move the content by itself; valueChanged is called by hand
    // so the view scrolls as it does when the user drags the bar.
    valueChanged(bar);
}

// ---- Events.

bool CustomScrollingContainer::attached(VSTGUI::CView* parent) { return ScrollingContainer::attached(parent); }

// Like its neighbours for attaching, dropping and dragging, this names ScrollingContainer directly
// and so steps over the CustomPanelItemControl layer between the two.
bool CustomScrollingContainer::removed(VSTGUI::CView* parent) { return ScrollingContainer::removed(parent); }

bool CustomScrollingContainer::onDrop(VSTGUI::IDataPackage* drag, const VSTGUI::CPoint& where)
{
    return ScrollingContainer::onDrop(drag, where);
}

void CustomScrollingContainer::onDragEnter(VSTGUI::IDataPackage* drag, const VSTGUI::CPoint& where)
{
    ScrollingContainer::onDragEnter(drag, where);
}

void CustomScrollingContainer::onDragLeave(VSTGUI::IDataPackage* drag, const VSTGUI::CPoint& where)
{
    ScrollingContainer::onDragLeave(drag, where);
}

VSTGUI::CMouseEventResult CustomScrollingContainer::onMouseDown(VSTGUI::CPoint& where,
                                                                const VSTGUI::CButtonState& buttons)
{
    // The scope opens before the base call, so it covers handling by child views as well as the
    // script notification.
    PanelDispatchScope scope;
    const VSTGUI::CMouseEventResult result = ScrollingContainer::onMouseDown(where, buttons);
    // Children and bars have the first say. If the script takes a press they left alone, the
    // result becomes handled, so the views behind the panel do not get it too.
    if (isUnhandled(result) && notifyMouseDown(buttons, where))
        return VSTGUI::kMouseEventHandled;
    return result;
}

VSTGUI::CMouseEventResult CustomScrollingContainer::onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    PanelDispatchScope scope;
    const VSTGUI::CMouseEventResult result = ScrollingContainer::onMouseUp(where, buttons);
    if (isUnhandled(result) && notifyMouseUp(buttons, where))
        return VSTGUI::kMouseEventHandled;
    return result;
}

// ---- Script class.

void CustomScrollingContainer::registerScriptClass(duk_context* ctx)
{
    using Panel = CustomScrollingContainer;
    Script::registerConstructor<Panel, std::string>(ctx, "ScrollingPanel");
    Script::setBaseClass<Panel, CustomPanelItem>(ctx);
    // Script names differ from the C++ ones on purpose of type: scripts pass panel items, so
    // "addView" and "removeView" lead to addItem and removeItem, not to the view-level methods of
    // the same name.
    Script::registerMethod<Panel>(ctx, "addView", &Panel::addItem);
    Script::registerMethod<Panel>(ctx, "removeView", &Panel::removeItem);
    Script::registerMethod<Panel>(ctx, "removeAll", &Panel::removeAllItems);
    Script::registerMethod<Panel>(ctx, "setContainerSize", &Panel::setScriptContainerSize);
    Script::registerProperty<Panel>(ctx, "hasHorizontalScrollbar", &Panel::hasHorizontalScrollbar,
                                    &Panel::setHasHorizontalScrollbar);
    Script::registerProperty<Panel>(ctx, "hasVerticalScrollbar", &Panel::hasVerticalScrollbar,
                                    &Panel::setHasVerticalScrollbar);
    Script::registerProperty<Panel>(ctx, "horizontalScroll", &Panel::getHorizontalScroll, &Panel::setHorizontalScroll);
    Script::registerProperty<Panel>(ctx, "verticalScroll", &Panel::getVerticalScroll, &Panel::setVerticalScroll);
}

void addScrollingPanelScriptSteps()
{
    // Only stores the function; the class exists in a script context once registerScriptClass has
    // run with it.
    PanelScriptSteps::add(PanelScriptSteps::kScrollingPanel, "ScrollingPanel", &CustomScrollingContainer::registerScriptClass);
}

} // namespace Vudarar
