#pragma once
// Base of every widget that panel scripts create: skin class name, parameter tag,
// notification switches, owning root, variant, user data and one timer; turns
// widget events into calls of optional script methods on the item's script
// object. Always the first base of an item class. UI thread only.

#include "framework/script/ScriptBinding.h"
#include "framework/threading/MainTimer.h"
#include "ui/panel/items/PanelDispatchScope.h"
#include "ui/skin/Named.h"
#include "ui/toolkit/views/CButtonState.h"
#include "ui/toolkit/drawing/CRect.h"
#include "ui/widgets/dragdrop/IDropable.h"

#include <duktape.h>
#include <picojson.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

namespace VSTGUI {
class CControl;
class CView;
} // namespace VSTGUI

namespace Vudarar {

class CustomPluginUI;

class CustomPanelItem : public Named, public IDropable {
public:
    // Script methods the item calls.
    static constexpr const char* kWhenClick = "whenClick";
    static constexpr const char* kWhenDoubleClick = "whenDoubleClick";
    static constexpr const char* kWhenRightClick = "whenRightClick";
    static constexpr const char* kWhenDrag = "whenDrag";
    static constexpr const char* kWhenRelease = "whenRelease";
    static constexpr const char* kWhenRightRelease = "whenRightRelease";
    static constexpr const char* kWhenIdle = "whenIdle";
    static constexpr const char* kWhenAttached = "whenAttached";
    static constexpr const char* kWhenRemoved = "whenRemoved";
    static constexpr const char* kWhenItemDropped = "whenItemDropped";
    static constexpr const char* kWhenDragEnter = "whenDragEnter";
    static constexpr const char* kWhenDragLeave = "whenDragLeave";
    static constexpr const char* kWhenDeleted = "whenDeleted";
    static constexpr const char* kWhenAutomated = "whenAutomated";
    static constexpr const char* kWhenChanged = "whenChanged";
    static constexpr const char* kOnTimer = "onTimer";
    static constexpr std::int32_t kNoTag = -1;
    // Keys of a container entry's position.
    static constexpr const char* kXKey = "x";
    static constexpr const char* kYKey = "y";

    explicit CustomPanelItem(const std::string& className = {}, std::int32_t tag = kNoTag);
    ~CustomPanelItem() override;
    CustomPanelItem(const CustomPanelItem&) = delete;
    CustomPanelItem& operator=(const CustomPanelItem&) = delete;

    // Attaches the item to `ui` (null: stays unattached); item classes run these
    // base steps first, then read their skin. Answers the item's view (none here).
    virtual VSTGUI::CView* init(const picojson::value& params, const std::string& basePath,
                                const std::string& className, CustomPluginUI* ui);
    virtual bool acceptsDrop() { return acceptDrop; }
    // Marks the view for redraw at the next idle; nothing without a view.
    virtual void refresh();
    // The item seen as a view; null when it is none or its destruction has begun.
    virtual VSTGUI::CView* getView() { return nullptr; }
    // The item's view as a control, or null.
    VSTGUI::CControl* getControl();

    bool isDropTarget() override { return acceptsDrop(); }

    // ---- Script notifications: protected calls; a missing method or a script
    // error is dropped. Nothing happens while unattached or without a context.
    // Answers whether the method ran to its end.
    template <typename... A>
    bool notifyScript(const char* method, const A&... args);

    // Mouse: answer whether a notification name applied (defined by the script or not).
    bool notifyMouseDown(const VSTGUI::CButtonState& buttons, const VSTGUI::CPoint& where);
    bool notifyMouseMoved(const VSTGUI::CButtonState& buttons, const VSTGUI::CPoint& where);
    bool notifyMouseUp(const VSTGUI::CButtonState& buttons, const VSTGUI::CPoint& where);
    // The single mouse button held, 0 when none or several (modifiers do not count).
    static std::int32_t singleButton(const VSTGUI::CButtonState& buttons);

    // ---- Timer on the root's main timer; "onTimer" answering true keeps it.
    void addTimer(std::int32_t milliseconds);
    void removeTimer();
    bool onTimer();

    duk_context* getDukContext() const;
    CustomPanelItem* getDraggedItem() const;
    CustomPluginUI* getPluginUI() const { return pluginUI; }
    bool hasRoot() const { return pluginUI != nullptr; }

    // ---- Destruction.
    // Script "destroy": removes the view from its parent container with release, or
    // releases it. Refused for the root; deferred while an event or timer dispatch runs.
    void destroy();
    // The same at once, without deferring.
    void destroyNow();
    // Runs the destruction's first step once ("whenDeleted" while the item is whole)
    // and marks the view gone; containers and the root call it before releasing an
    // item for the last time.
    void announceDeletion();
    bool isDestroying() const { return destroying; }
    // Whether the item is the panel root itself.
    virtual bool isRoot() const { return false; }
    // An item that keeps `item` outside its children (a tab list) lets it go: the item
    // is being destroyed, or is destroyed by a script.
    virtual void forgetHeldItem(CustomPanelItem*) {}
    virtual void releaseHeldItem(CustomPanelItem*) {}

    // Items a script made in `ctx` and never gave to a container or a root: released
    // (the root's close, the context's end). Answers how many.
    static std::size_t releaseUnattachedItems(duk_context* ctx);
    // Items still naming `root` when it closes (unregistered by "removeView"): those in no
    // view and no tab list are released, the others forget the root. Answers how many went.
    static std::size_t releaseItemsLeftBy(CustomPluginUI* root);
    // Contexts with the panel classes: an item destroyed without a root of its own
    // detaches its script object in each of them.
    static void addScriptContext(duk_context* ctx);
    static void removeScriptContext(duk_context* ctx);
    // Items alive now (all kinds), for leak checks.
    static std::size_t getNumLiveItems();

    // For containers: gives `item` this item's root (its own, else the nearest ancestor
    // view that is a root, else this item when it is a root) unless it has one; answers
    // the item's view (null for a null item or an item that is no view).
    VSTGUI::CView* attachChild(CustomPanelItem* item);
    // For containers removing `item`: unbinds its control from its parameter and takes it out
    // of its root's registry (nothing for an item without a root). Leaves the view tree alone.
    static void detachChild(CustomPanelItem* item);
    // For containers: moves `view`'s top-left (and mouseable area) to the entry's "x"/"y"
    // when it has both.
    static void placeAtEntryPosition(VSTGUI::CView* view, const picojson::value& entry);

    // ---- Binding moves on script writes of "vstParameter"/"vstParameterOffset".
    void setVstParameter(std::int32_t parameter);
    void setVstParameterOffset(std::int32_t offset);
    std::int32_t getVstParameterOffset() const { return tag - vstParameter; }

    // Fields (scripts read and write most of them through properties).
    std::int32_t tag;
    std::int32_t vstParameter = kNoTag;
    bool wantAutomationNotifications = false;
    bool wantDeleteNotifications = false;
    bool wantChangesNotifications = true;
    bool acceptDrop = false;
    bool timerRunning = false;
    CustomPluginUI* pluginUI = nullptr;
    std::string variant;
    std::int32_t userData = 0;
    MainTimer::CallID timerCall;
    // The item keeping this one outside its children (a tabbed panel), or null.
    CustomPanelItem* holder = nullptr;
    // The item's control, kept when it is attached (for unbinding during destruction).
    VSTGUI::CControl* boundControl = nullptr;

protected:
    // For the derived classes' destructors: answers the view part as gone from now on.
    void beginDestruction();
    // Pushes a new binding for the item's control from `oldTag` to `tag`.
    void moveBinding(std::int32_t oldTag);

private:
    void passDragMove(const VSTGUI::CPoint& where);
    void passDrop(const VSTGUI::CPoint& where);
    void detach();

    bool destroying = false;
    bool deletionAnnounced = false;
};

template <typename... A>
bool CustomPanelItem::notifyScript(const char* method, const A&... args)
{
    duk_context* ctx = getDukContext();
    if (ctx == nullptr || destroying || PanelDispatchScope::isPending(this))
        return false;
    PanelDispatchScope scope;
    try {
        Script::callMethod<void>(ctx, this, method, args...);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace Vudarar
