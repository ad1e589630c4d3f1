/*
 * Gives every scripted panel widget its shared life cycle: attaching to a root, passing mouse and
 * timer events to script methods, moving parameter bindings, and ending. init() ties an item to
 * its root, whose script context then serves each notification; without a root, notifications do
 * nothing. Destruction asked for during a dispatch is deferred, otherwise destroyNow() lets the
 * item's current owner release it. Two file-wide registries, of live items and of script contexts,
 * let the static release functions find leftovers and let a rootless item detach its script
 * objects. Neither registry is locked, so all of this stays on the UI thread.
 */
#include "ui/panel/items/CustomPanelItem.h"

#include "framework/state/JsonHelpers.h"
#include "ui/panel/items/CustomPluginUI.h"
#include "ui/toolkit/views/CControl.h"
#include "ui/toolkit/views/CView.h"
#include "ui/toolkit/views/CViewContainer.h"

#include <algorithm>
#include <typeinfo>
#include <unordered_set>
#include <vector>

namespace Vudarar {

namespace {

// Filled by the constructor and emptied by the destructor, so a pointer found here can be
// dereferenced. Roots are in it too, which is why the release functions filter them out.
std::unordered_set<CustomPanelItem*>& liveItems()
{
    static std::unordered_set<CustomPanelItem*> items;
    return items;
}

std::vector<duk_context*>& scriptContexts()
{
    static std::vector<duk_context*> contexts;
    return contexts;
}

// Whether the heap of `ctx` has a script object for `item`.
bool knownToContext(duk_context* ctx, CustomPanelItem* item)
{
    Script::Heap* heap = Script::Heap::of(ctx);
    if (heap == nullptr)
        return false;
    // The cast to void yields the address of the complete object and typeid its dynamic type, so
    // the key does not depend on which base the pointer came through.
    const Script::Heap::IdentityKey key { dynamic_cast<const void*>(item), typeid(*item) };
    return heap->findIdentity(key) != nullptr;
}

} // namespace

CustomPanelItem::CustomPanelItem(const std::string& className, std::int32_t tag) : Named(className), tag(tag)
{
    liveItems().insert(this);
}

CustomPanelItem::~CustomPanelItem()
{
    // Does nothing new when a derived destructor has already run it; it covers item classes that
    // do not call it themselves.
    beginDestruction();
    PanelDispatchScope::forget(this);
    liveItems().erase(this);
    if (timerRunning) {
        timerCall.cancel();
        timerRunning = false;
    }
    detach();
    // Needed besides the check above: addTimer() does not set timerRunning, so a timer that has
    // not fired yet is cancelled only here. Its callback holds a raw pointer to this item.
    timerCall.cancel();
}

void CustomPanelItem::detach()
{
    // The member is cleared first, so code reached from the steps below sees an unattached item;
    // the context therefore has to come from the local pointer.
    CustomPluginUI* root = pluginUI;
    pluginUI = nullptr;
    if (root != nullptr && static_cast<CustomPanelItem*>(root) != this) {
        if (root->dragItem == this)
            root->endDrag();
        Script::invalidate(root->getDukContext(), this);
        root->unregisterItem(this);
        return;
    }
    // No root of its own: the item may have a script object in any panel context.
    for (duk_context* ctx : scriptContexts())
        Script::invalidate(ctx, this);
}

// An explicit tag wins over the one looked up from the params. A null root still sets the class
// name and resets the parameter fields, but registers nothing.
VSTGUI::CView* CustomPanelItem::init(const picojson::value& params, const std::string&, const std::string& className,
                                     CustomPluginUI* ui)
{
    // Attached again: the entry under the old name goes first.
    if (pluginUI != nullptr && static_cast<CustomPanelItem*>(pluginUI) != this)
        pluginUI->unregisterItem(this);
    setClassName(className);
    pluginUI = ui;
    if (ui != nullptr) {
        if (tag == kNoTag)
            tag = ui->getTagFromParams(params);
        // Kept because getControl() goes through getView(), which answers null once destruction
        // has begun, while unbinding still needs the pointer.
        boundControl = getControl();
        ui->registerItem(className, this);
        wantChangesNotifications = ui->defaultWantChangesNotifications;
    }
    // Makes the parameter offset zero on each attach, since the offset is the difference between
    // tag and vstParameter.
    vstParameter = tag;
    wantAutomationNotifications = false;
    return nullptr;
}

VSTGUI::CView* CustomPanelItem::attachChild(CustomPanelItem* item)
{
    if (item == nullptr)
        return nullptr;
    VSTGUI::CView* view = item->getView();
    // An item that already has a root is not initialised again, so adding it to another container
    // keeps its registration and tag.
    if (view == nullptr || item->pluginUI != nullptr)
        return view;
    CustomPluginUI* root = pluginUI;
    VSTGUI::CView* own = getView();
    for (VSTGUI::CView* ancestor = own != nullptr ? own->getParentView() : nullptr; root == nullptr && ancestor != nullptr;
         ancestor = ancestor->getParentView())
        root = dynamic_cast<CustomPluginUI*>(ancestor);
    if (root == nullptr)
        root = dynamic_cast<CustomPluginUI*>(this);
    if (root != nullptr)
        item->init(picojson::value(picojson::object()), std::string(), item->getClassName(), root);
    return view;
}

// The item must not be null. Unbinding comes before unregistering and uses the tag the control is
// bound under.
void CustomPanelItem::detachChild(CustomPanelItem* item)
{
    CustomPluginUI* root = item->pluginUI;
    if (root == nullptr)
        return;
    if (VSTGUI::CControl* control = item->getControl())
        root->updateParameterBinding(control, item->tag, kNoTag);
    root->unregisterItem(item);
}

// Moves without resizing: a view at (10, 10, 60, 40) with x 100 and y 20 is offset by 90 and 10
// and ends at (100, 20, 150, 50). If either key is missing the view stays where it is.
void CustomPanelItem::placeAtEntryPosition(VSTGUI::CView* view, const picojson::value& entry)
{
    std::int64_t x = 0;
    std::int64_t y = 0;
    if (!readIntegerIfPresent(x, entry, kXKey) || !readIntegerIfPresent(y, entry, kYKey))
        return;
    VSTGUI::CRect rect = view->getViewSize();
    rect.offset(static_cast<double>(x) - rect.left, static_cast<double>(y) - rect.top);
    view->setViewSize(rect, true);
    view->setMouseableArea(rect);
}

void CustomPanelItem::refresh()
{
    if (VSTGUI::CView* view = getView())
        view->setDirty(true);
}

VSTGUI::CControl* CustomPanelItem::getControl() { return dynamic_cast<VSTGUI::CControl*>(getView()); }

// Clearing the lowest set bit leaves zero only for a single button: 4 & 3 is 0, so 4 is returned,
// while 6 & 5 is 4, so two buttons held give 0.
std::int32_t CustomPanelItem::singleButton(const VSTGUI::CButtonState& buttons)
{
    const std::int32_t held = buttons.getButtonState();
    // One bit set, and only one.
    return (held != 0 && (held & (held - 1)) == 0) ? held : 0;
}

// Only the left button distinguishes a double click; a double right click reports a plain right
// click. Any other button, or several at once, returns false so the caller can handle the event
// itself.
bool CustomPanelItem::notifyMouseDown(const VSTGUI::CButtonState& buttons, const VSTGUI::CPoint& where)
{
    const std::int32_t button = singleButton(buttons);
    const char* method = nullptr;
    if (button == VSTGUI::kRButton)
        method = kWhenRightClick;
    else if (button == VSTGUI::kLButton)
        method = buttons.isDoubleClick() ? kWhenDoubleClick : kWhenClick;
    if (method == nullptr)
        return false;
    notifyScript(method, where.x, where.y);
    return true;
}

bool CustomPanelItem::notifyMouseMoved(const VSTGUI::CButtonState& buttons, const VSTGUI::CPoint& where)
{
    if (singleButton(buttons) != VSTGUI::kLButton)
        return false;
    notifyScript(kWhenDrag, where.x, where.y);
    passDragMove(where);
    return true;
}

bool CustomPanelItem::notifyMouseUp(const VSTGUI::CButtonState& buttons, const VSTGUI::CPoint& where)
{
    const std::int32_t button = singleButton(buttons);
    const char* method = nullptr;
    if (button == VSTGUI::kRButton)
        method = kWhenRightRelease;
    else if (button == VSTGUI::kLButton)
        method = kWhenRelease;
    if (method == nullptr)
        return false;
    // The release method runs before the drop, so the script can still ask for the dragged item;
    // passDrop() then clears the drag.
    notifyScript(method, where.x, where.y);
    passDrop(where);
    return true;
}

void CustomPanelItem::passDragMove(const VSTGUI::CPoint& where)
{
    CustomPluginUI* root = pluginUI;
    if (root == nullptr || isRoot() || !root->isDragging() || root->dragView == nullptr)
        return;
    VSTGUI::CPoint point = where;
    root->trackDrag(root->dragView, point, &root->dragData);
}

// The drag ends on release even when there is no drag view to drop, so it cannot outlive the mouse
// press.
void CustomPanelItem::passDrop(const VSTGUI::CPoint& where)
{
    CustomPluginUI* root = pluginUI;
    if (root == nullptr || isRoot() || !root->isDragging())
        return;
    if (root->dragView != nullptr) {
        VSTGUI::CPoint point = where;
        root->drop(root->dragView, point, &root->dragData);
    }
    root->endDrag();
}

// Does nothing without a root or its main timer. Zero and negative delays both become an interval
// of 0. An item has one timer, so a second call replaces the first.
void CustomPanelItem::addTimer(std::int32_t milliseconds)
{
    if (pluginUI == nullptr || pluginUI->getMainTimer() == nullptr)
        return;
    const unsigned interval = milliseconds > 0 ? static_cast<unsigned>(milliseconds) : 0u;
    // Reassigning the handle cancels the previous timer.
    timerCall = pluginUI->getMainTimer()->scheduleCall(
        [this](void*&) {
            bool keep = false;
            {
                // onTimer() opens its own scope but writes timerRunning after that one closes.
                // This outer scope holds back a deferred destroy until the write is done.
                PanelDispatchScope scope;
                keep = onTimer();
            }
            // A "destroy" run when the scope closed may have ended the item: no member here.
            return keep;
        },
        interval);
}

void CustomPanelItem::removeTimer()
{
    timerCall.cancel();
    timerRunning = false;
}

// The answer decides whether the timer repeats. A script error, a lost context or a pending
// destroy all count as false and stop it.
bool CustomPanelItem::onTimer()
{
    bool keep = false;
    duk_context* ctx = getDukContext();
    if (ctx != nullptr && !destroying && !PanelDispatchScope::isPending(this)) {
        PanelDispatchScope scope;
        try {
            keep = Script::callMethod<bool>(ctx, this, kOnTimer);
        } catch (const std::exception&) {
            keep = false;
        }
    }
    timerRunning = keep;
    return keep;
}

duk_context* CustomPanelItem::getDukContext() const { return pluginUI != nullptr ? pluginUI->getDukContext() : nullptr; }

CustomPanelItem* CustomPanelItem::getDraggedItem() const { return pluginUI != nullptr ? pluginUI->dragItem : nullptr; }

void CustomPanelItem::destroy()
{
    if (isRoot())
        return;
    // A script often destroys the item whose method is running; releasing it here would pull the
    // object from under the callers still on the stack.
    if (PanelDispatchScope::isDispatching()) {
        PanelDispatchScope::deferDestroy(this);
        return;
    }
    destroyNow();
}

// The release goes through whoever owns the item: the parent container, else the holder, else the
// item's own reference is dropped. An item that is no view, or is already being destroyed, is left
// alone.
void CustomPanelItem::destroyNow()
{
    if (isRoot() || destroying)
        return;
    VSTGUI::CView* view = getView();
    if (view == nullptr)
        return;
    if (auto* parent = dynamic_cast<VSTGUI::CViewContainer*>(view->getParentView())) {
        // A count of one means the coming removal is the last release, so the script is told now,
        // while the item is still whole. With more references the item survives the removal and
        // nothing is announced.
        if (view->getNbReference() == 1)
            announceDeletion();
        parent->removeView(view, true);
        return;
    }
    if (holder != nullptr) {
        holder->releaseHeldItem(this);
        return;
    }
    if (view->getNbReference() == 1)
        announceDeletion();
    view->forget();
}

void CustomPanelItem::announceDeletion()
{
    if (deletionAnnounced)
        return;
    // Set before the script call, so a nested call made from the script method returns at once
    // instead of notifying again.
    deletionAnnounced = true;
    if (wantDeleteNotifications)
        notifyScript(kWhenDeleted);
}

void CustomPanelItem::beginDestruction()
{
    // While the view part still lives: the item keeping this one lets it go.
    if (CustomPanelItem* keeper = holder) {
        // Cleared before the callback, so the second run from the base destructor finds no holder
        // and does not call it again.
        holder = nullptr;
        keeper->forgetHeldItem(this);
    }
    // From here on the view part answers as gone. An item released without an
    // announcement (by code outside the panel classes) gets no "whenDeleted": its
    // script object can no longer be reached through its own class.
    destroying = true;
    deletionAnnounced = true;
}

// The caller must have stored the new tag already; the old one is passed so the root can drop the
// previous binding. Without a root only the control's own tag changes.
void CustomPanelItem::moveBinding(std::int32_t oldTag)
{
    VSTGUI::CControl* control = getControl();
    if (control == nullptr)
        return;
    control->setTag(tag);
    control->invalid();
    if (pluginUI != nullptr)
        pluginUI->updateParameterBinding(control, oldTag, tag);
}

// Keeps the offset across the change: with vstParameter 5 and tag 8 the offset is 3, so setting
// parameter 20 gives tag 23 and moves the binding from 8 to 23. Items without a control ignore the
// call.
void CustomPanelItem::setVstParameter(std::int32_t parameter)
{
    if (getControl() == nullptr)
        return;
    const std::int32_t oldTag = tag;
    const std::int32_t offset = tag - vstParameter;
    vstParameter = parameter;
    tag = parameter + offset;
    moveBinding(oldTag);
}

void CustomPanelItem::setVstParameterOffset(std::int32_t offset)
{
    if (getControl() == nullptr)
        return;
    const std::int32_t oldTag = tag;
    tag = vstParameter + offset;
    moveBinding(oldTag);
}

std::size_t CustomPanelItem::releaseUnattachedItems(duk_context* ctx)
{
    if (ctx == nullptr)
        return 0;
    // Collected first and released afterwards, because each destructor erases from the live set
    // and would invalidate the iteration.
    std::vector<CustomPanelItem*> doomed;
    for (CustomPanelItem* item : liveItems()) {
        if (item->pluginUI != nullptr || item->holder != nullptr || item->destroying || item->isRoot())
            continue;
        VSTGUI::CView* view = item->getView();
        if (view != nullptr && view->getParentView() != nullptr)
            continue;
        // Other panels may have loose items of their own; only those with a script object in this
        // context are taken.
        if (knownToContext(ctx, item))
            doomed.push_back(item);
    }
    // Releasing one may release others (a panel's children): take each only while it lives.
    std::size_t released = 0;
    for (CustomPanelItem* item : doomed) {
        if (liveItems().count(item) == 0)
            continue;
        item->announceDeletion();
        Script::invalidate(ctx, item);
        if (VSTGUI::CView* view = item->getView())
            view->forget();
        else
            delete item;
        ++released;
    }
    return released;
}

std::size_t CustomPanelItem::releaseItemsLeftBy(CustomPluginUI* root)
{
    std::vector<CustomPanelItem*> left;
    for (CustomPanelItem* item : liveItems())
        if (item->pluginUI == root && static_cast<CustomPanelItem*>(root) != item && !item->destroying)
            left.push_back(item);
    std::size_t released = 0;
    for (CustomPanelItem* item : left) {
        if (liveItems().count(item) == 0)
            continue;
        VSTGUI::CView* view = item->getView();
        // Something else still owns this item, so it is only cut off from the closing root: its
        // script object is invalidated and the root pointer cleared before it can dangle.
        if (item->holder != nullptr || (view != nullptr && view->getParentView() != nullptr)) {
            Script::invalidate(root->getDukContext(), item);
            item->pluginUI = nullptr;
            continue;
        }
        item->announceDeletion();
        if (view != nullptr)
            view->forget();
        else
            delete item;
        ++released;
    }
    return released;
}

std::size_t CustomPanelItem::getNumLiveItems() { return liveItems().size(); }

// A null or already listed context is ignored, so one removal is enough however often it was
// added.
void CustomPanelItem::addScriptContext(duk_context* ctx)
{
    auto& contexts = scriptContexts();
    if (ctx != nullptr && std::find(contexts.begin(), contexts.end(), ctx) == contexts.end())
        contexts.push_back(ctx);
}

// Must happen before the context's heap is destroyed, since a rootless item's destructor goes
// through every listed context.
void CustomPanelItem::removeScriptContext(duk_context* ctx)
{
    auto& contexts = scriptContexts();
    contexts.erase(std::remove(contexts.begin(), contexts.end(), ctx), contexts.end());
}

} // namespace Vudarar
