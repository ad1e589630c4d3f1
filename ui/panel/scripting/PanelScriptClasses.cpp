/*
 * Gives panel scripts their classes, methods and properties. installPanelScriptApi adds an
 * installer that, for a given script context, walks the steps in ascending order; each step
 * registers its built-in class, if it has one, and then whatever other code added through
 * PanelScriptSteps. The small functions at the top are the native side of the script members: they
 * look up the item's view, control or frame on each call, and where that is missing they do
 * nothing or answer a neutral value. The list of added steps is shared by the whole process, while
 * the registered classes belong to one context. When a context ends, its unattached items are
 * released before the context is taken off the list.
 */
#include "ui/panel/scripting/PanelScriptClasses.h"

#include "engine/host/ScriptApiInstallers.h"
#include "framework/platform/PathOpener.h"
#include "framework/script/ScriptBinding.h"
#include "ui/panel/containers/CustomContainer.h"
#include "ui/panel/items/CustomPluginUI.h"
#include "ui/panel/containers/CustomTabContainer.h"
#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/toolkit/views/CControl.h"
#include "ui/toolkit/frame/CFrame.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Vudarar {

namespace {

constexpr const char* kInstallerName = "panel";

// The name identifies an entry across all steps, and the step decides when it runs.
struct StepEntry {
    int step;
    std::string name;
    PanelScriptSteps::Registration registration;
};

std::vector<StepEntry>& stepEntries()
{
    // Built on first use, so steps can be added before this file's own statics would have been set
    // up.
    static std::vector<StepEntry> entries;
    return entries;
}

// ---- Helpers of the base item's table.

VSTGUI::CControl* controlOf(CustomPanelItem* self) { return self->getControl(); }

// Rounds toward zero: 12.9 gives 12 and -12.9 gives -12. The value must fit 32 bits, as the cast
// is undefined beyond that.
std::int32_t truncated(double value) { return static_cast<std::int32_t>(std::trunc(value)); }

// The frame the item's root is shown in, or null.
VSTGUI::CFrame* frameOf(CustomPanelItem* self)
{
    CustomPluginUI* root = self->getPluginUI();
    return root != nullptr ? root->getFrame() : nullptr;
}

bool modifierDown(CustomPanelItem* self, std::int32_t modifier)
{
    VSTGUI::CFrame* frame = frameOf(self);
    // Tests one modifier bit in the frame's present button state. Without a frame every modifier
    // counts as up.
    return frame != nullptr && (frame->getCurrentMouseButtons() & modifier) != 0;
}

// Moves and resizes the view to `rect`, as view size and mouse area.
void placeView(VSTGUI::CView* view, const VSTGUI::CRect& rect)
{
    // Called before and after the move: this call marks the area the view leaves, the last one the
    // area it takes.
    view->invalid();
    view->setViewSize(rect, true);
    // The mouse area is kept apart from the view size; if it were not moved too, clicks would
    // still be taken at the old place.
    view->setMouseableArea(rect);
    view->invalid();
}

void clickAtCentre(CustomPanelItem* self, std::int32_t button)
{
    VSTGUI::CView* view = self->getView();
    if (view == nullptr)
        return;
    // A script that destroys the item in its mouse down handler is held back until this scope or
    // an outer one ends, so the view is still there for the mouse up.
    PanelDispatchScope scope;
    VSTGUI::CPoint centre = view->getViewSize().getCenter();
    view->onMouseDown(centre, VSTGUI::CButtonState(button));
    // The down handler may have moved or resized the view, so the release goes to the centre as it
    // is now.
    centre = view->getViewSize().getCenter();
    view->onMouseUp(centre, VSTGUI::CButtonState(button));
}

// A regular file any of whose execute bits is set: a program, not a document.
bool namesExecutableFile(const std::string& path)
{
    struct stat info {};
    // A path that cannot be examined, such as one that does not exist, does not count as a
    // program.
    if (::stat(path.c_str(), &info) != 0)
        return false;
    // One execute bit is enough: mode 0755 answers true and 0644 false. Directories usually carry
    // execute bits too, and the regular file test keeps them out.
    return S_ISREG(info.st_mode) && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

float getValue(CustomPanelItem* self)
{
    VSTGUI::CControl* control = controlOf(self);
    return control != nullptr ? control->getValue() : 0.0f;
}

void setValue(CustomPanelItem* self, float value)
{
    VSTGUI::CControl* control = controlOf(self);
    // Writing the value the control already has does nothing. The listener is not told here, which
    // is the difference from setValueAutomated.
    if (control != nullptr && control->getValue() != value)
        control->setValue(value);
}

void setValueAutomated(CustomPanelItem* self, float value)
{
    VSTGUI::CControl* control = controlOf(self);
    if (control == nullptr)
        return;
    // The value goes in first because the listener reads it back from the control. For a bound
    // control the listener is the root, whose valueChanged reports the edit and updates the other
    // controls of that tag. There is no test for an equal value, so repeating a value reports it
    // again.
    control->setValue(value);
    if (VSTGUI::CControlListener* listener = control->getListener())
        listener->valueChanged(control);
}

CustomPanelItem* getParent(CustomPanelItem* self)
{
    VSTGUI::CView* view = self->getView();
    if (view == nullptr)
        return nullptr;
    auto* parent = dynamic_cast<CustomPanelItem*>(view->getParentView());
    // The parent may be a view that is no panel item, such as the frame, and then the script gets
    // null. It also gets null for a parent that is being destroyed, so it cannot take hold of it.
    return parent != nullptr && !parent->isDestroying() ? parent : nullptr;
}

void toFront(CustomPanelItem* self)
{
    VSTGUI::CView* view = self->getView();
    auto* parent = view != nullptr ? dynamic_cast<VSTGUI::CViewContainer*>(view->getParentView()) : nullptr;
    if (parent == nullptr)
        return;
    // This extra reference keeps the view alive while it has no parent. The removal passes false
    // so that the parent's own reference is not released and carries over to the adding below.
    view->remember();
    parent->removeView(view, false);
    // Added back as the last child, where it is; no grid placement.
    parent->VSTGUI::CViewContainer::addView(view);
    view->forget();
}

void setModal(CustomPanelItem* self)
{
    VSTGUI::CFrame* frame = frameOf(self);
    VSTGUI::CView* view = self->getView();
    if (frame == nullptr || view == nullptr)
        return;
    // The frame holds the modal view with a reference of its own, released when it is cleared.
    view->remember();
    // When the frame refuses the view, no later clearing would release the reference just taken,
    // so it is given back here.
    if (!frame->setModalView(view))
        view->forget();
}

void clearModal(CustomPanelItem* self)
{
    if (VSTGUI::CFrame* frame = frameOf(self))
        frame->setModalView(nullptr);
}

void openFile(CustomPanelItem*, std::string path)
{
    // An empty path and a program file are both ignored without an error to the script.
    if (path.empty() || namesExecutableFile(path))
        return;
    if (auto opener = PathOpener::get())
        opener->open(path);
}

std::string getClipboardText(CustomPanelItem* self)
{
    VSTGUI::CFrame* frame = frameOf(self);
    return frame != nullptr ? frame->getClipboard() : std::string();
}

void startDrag(CustomPanelItem* self)
{
    if (CustomPluginUI* root = self->getPluginUI())
        root->startDrag(self);
}

std::int32_t toFrameX(CustomPanelItem* self, std::int32_t x)
{
    VSTGUI::CView* view = self->getView();
    if (view == nullptr)
        return x;
    // One axis is converted at a time; the other coordinate is 0 and is dropped from the answer.
    // Without a view the input comes back unchanged.
    VSTGUI::CPoint point(x, 0);
    view->localToFrame(point);
    return truncated(point.x);
}

std::int32_t toFrameY(CustomPanelItem* self, std::int32_t y)
{
    VSTGUI::CView* view = self->getView();
    if (view == nullptr)
        return y;
    VSTGUI::CPoint point(0, y);
    view->localToFrame(point);
    return truncated(point.y);
}

std::string getProperty(CustomPanelItem* self, std::string name) { return self->getStringProperty(name); }

// ---- Properties.

std::string getClassName(CustomPanelItem* self) { return self->getClassName(); }

// Items without a control, such as plain panels, answer 0.
float getDefaultValue(CustomPanelItem* self)
{
    VSTGUI::CControl* control = controlOf(self);
    return control != nullptr ? control->getDefaultValue() : 0.0f;
}

void setDefaultValue(CustomPanelItem* self, float value)
{
    if (VSTGUI::CControl* control = controlOf(self))
        control->setDefaultValue(value);
}

bool getAcceptDrop(CustomPanelItem* self) { return self->acceptDrop; }
void setAcceptDrop(CustomPanelItem* self, bool on) { self->acceptDrop = on; }

bool getWantIdle(CustomPanelItem* self)
{
    VSTGUI::CView* view = self->getView();
    // The idle wish is kept by the view and not by the item, so an item without a view reads false
    // and forgets what is written.
    return view != nullptr && view->wantsIdle();
}

void setWantIdle(CustomPanelItem* self, bool on)
{
    if (VSTGUI::CView* view = self->getView())
        view->setWantsIdle(on);
}

// These flags are plain fields of the item that are looked at when something happens:
// updateControlsForParameter, for one, reads this flag for each control before it calls the
// script, so a change counts from the next value on.
bool getWantAutomation(CustomPanelItem* self) { return self->wantAutomationNotifications; }
void setWantAutomation(CustomPanelItem* self, bool on) { self->wantAutomationNotifications = on; }
bool getWantDelete(CustomPanelItem* self) { return self->wantDeleteNotifications; }
void setWantDelete(CustomPanelItem* self, bool on) { self->wantDeleteNotifications = on; }
bool getWantChanges(CustomPanelItem* self) { return self->wantChangesNotifications; }
void setWantChanges(CustomPanelItem* self, bool on) { self->wantChangesNotifications = on; }

float getAlpha(CustomPanelItem* self)
{
    VSTGUI::CView* view = self->getView();
    return view != nullptr ? view->getAlphaValue() : 1.0f;
}

void setAlpha(CustomPanelItem* self, float alpha)
{
    // NaN is handled first because clamp would let it through, all its comparisons being false. So
    // 1.5 becomes 1, -0.2 becomes 0 and NaN becomes 0.
    if (VSTGUI::CView* view = self->getView())
        view->setAlphaValue(std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f));
}

bool getVisible(CustomPanelItem* self)
{
    VSTGUI::CView* view = self->getView();
    // A fully transparent view counts as hidden. After alpha = 0, setting visible to true still
    // reads back false until alpha is raised.
    return view != nullptr && view->isVisible() && view->getAlphaValue() > 0.0f;
}

void setVisible(CustomPanelItem* self, bool on)
{
    if (VSTGUI::CView* view = self->getView()) {
        view->setVisible(on);
        view->invalid();
    }
}

bool getMouseEnabled(CustomPanelItem* self)
{
    VSTGUI::CView* view = self->getView();
    return view != nullptr && view->getMouseEnabled();
}

void setMouseEnabled(CustomPanelItem* self, bool on)
{
    if (VSTGUI::CView* view = self->getView())
        view->setMouseEnabled(on);
}

std::int32_t getVstParameter(CustomPanelItem* self) { return self->vstParameter; }
void setVstParameter(CustomPanelItem* self, std::int32_t value) { self->setVstParameter(value); }
std::int32_t getVstParameterOffset(CustomPanelItem* self) { return self->getVstParameterOffset(); }
void setVstParameterOffset(CustomPanelItem* self, std::int32_t value) { self->setVstParameterOffset(value); }

// Edge reader and writer of the geometry properties.
enum class Edge { Left, Top };

std::int32_t getEdge(CustomPanelItem* self, Edge edge)
{
    VSTGUI::CView* view = self->getView();
    if (view == nullptr)
        return 0;
    const VSTGUI::CRect& rect = view->getViewSize();
    return truncated(edge == Edge::Left ? rect.left : rect.top);
}

void moveEdgeTo(CustomPanelItem* self, Edge edge, double value)
{
    VSTGUI::CView* view = self->getView();
    if (view == nullptr)
        return;
    // A copy, because the view must keep its old rectangle until placeView has marked that area
    // for redrawing.
    VSTGUI::CRect rect = view->getViewSize();
    if (edge == Edge::Left)
        rect.offset(value - rect.left, 0);
    else
        rect.offset(0, value - rect.top);
    placeView(view, rect);
}

std::int32_t getX(CustomPanelItem* self) { return getEdge(self, Edge::Left); }
std::int32_t getY(CustomPanelItem* self) { return getEdge(self, Edge::Top); }
void setX(CustomPanelItem* self, std::int32_t x) { moveEdgeTo(self, Edge::Left, x); }
void setY(CustomPanelItem* self, std::int32_t y) { moveEdgeTo(self, Edge::Top, y); }

// Both the width and its half lose their fraction: 75.8 becomes 75 and then 37. The reader and the
// writer of the centre share this function so that they agree.
std::int32_t halfWidth(VSTGUI::CView* view) { return truncated(view->getViewSize().getWidth()) / 2; }
std::int32_t halfHeight(VSTGUI::CView* view) { return truncated(view->getViewSize().getHeight()) / 2; }

std::int32_t getXCenter(CustomPanelItem* self)
{
    VSTGUI::CView* view = self->getView();
    return view != nullptr ? truncated(view->getViewSize().left + halfWidth(view)) : 0;
}

std::int32_t getYCenter(CustomPanelItem* self)
{
    VSTGUI::CView* view = self->getView();
    return view != nullptr ? truncated(view->getViewSize().top + halfHeight(view)) : 0;
}

void setXCenter(CustomPanelItem* self, std::int32_t x)
{
    // With left 10 and width 75 the centre reads as 47, and writing 47 back gives 47 - 37 = 10, so
    // the view stays put. The subtraction is done in double, where it cannot overflow.
    if (VSTGUI::CView* view = self->getView())
        moveEdgeTo(self, Edge::Left, static_cast<double>(x) - halfWidth(view));
}

void setYCenter(CustomPanelItem* self, std::int32_t y)
{
    if (VSTGUI::CView* view = self->getView())
        moveEdgeTo(self, Edge::Top, static_cast<double>(y) - halfHeight(view));
}

std::int32_t getWidth(CustomPanelItem* self)
{
    VSTGUI::CView* view = self->getView();
    return view != nullptr ? truncated(view->getViewSize().getWidth()) : 0;
}

std::int32_t getHeight(CustomPanelItem* self)
{
    VSTGUI::CView* view = self->getView();
    return view != nullptr ? truncated(view->getViewSize().getHeight()) : 0;
}

void setWidth(CustomPanelItem* self, std::int32_t width)
{
    if (VSTGUI::CView* view = self->getView()) {
        VSTGUI::CRect rect = view->getViewSize();
        // The left edge stays and the right edge moves: left 10 with a width of 50 puts right at
        // 60.
        rect.right = rect.left + width;
        placeView(view, rect);
    }
}

void setHeight(CustomPanelItem* self, std::int32_t height)
{
    if (VSTGUI::CView* view = self->getView()) {
        VSTGUI::CRect rect = view->getViewSize();
        // As with the width, the top edge stays and the bottom edge moves.
        rect.bottom = rect.top + height;
        placeView(view, rect);
    }
}

std::string getVariant(CustomPanelItem* self) { return self->variant; }

void setVariant(CustomPanelItem* self, std::string value)
{
    self->variant = std::move(value);
    // The view is marked dirty after the change so that it is drawn again with the new variant.
    if (VSTGUI::CView* view = self->getView())
        view->setDirty(true);
}

// A number the scripts may use as they like; this code stores it and gives it back without acting
// on it.
std::int32_t getUserData(CustomPanelItem* self) { return self->userData; }
void setUserData(CustomPanelItem* self, std::int32_t value) { self->userData = value; }

// ---- Bitmaps.

double bitmapSide(VSTGUI::CBitmap* bitmap, bool width)
{
    // A missing or unloaded bitmap answers 0 for both sides, which a script can test before it
    // uses the size.
    if (bitmap == nullptr || !bitmap->isLoaded())
        return 0.0;
    return width ? bitmap->getWidth() : bitmap->getHeight();
}

} // namespace

// ---- Steps.

void PanelScriptSteps::add(Step step, const std::string& name, Registration registration)
{
    // Adding a name again replaces its entry instead of running it twice. The new entry goes to
    // the end, and an entry of the same name under a different step is replaced too.
    remove(name);
    stepEntries().push_back(StepEntry { step, name, registration });
}

void PanelScriptSteps::remove(const std::string& name)
{
    auto& entries = stepEntries();
    // A name that is not listed leaves the list as it is.
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const StepEntry& e) { return e.name == name; }),
                  entries.end());
}

void PanelScriptSteps::run(Step step, duk_context* ctx)
{
    // A copy: a registration may add another.
    const std::vector<StepEntry> entries = stepEntries();
    // Entries of one step run in the order they were added. One added meanwhile for this same step
    // waits for the next context, while one for a later step is still reached, as each step takes
    // a fresh copy.
    for (const StepEntry& entry : entries)
        if (entry.step == step && entry.registration != nullptr)
            entry.registration(ctx);
}

void registerPanelItemClass(duk_context* ctx)
{
    using Script::registerMethod;
    using Script::registerProperty;
    using Item = CustomPanelItem;
    // The base item gets no constructor name, unlike Panel below, so this table serves the classes
    // that name it as their base.
    Script::registerClass<Item>(ctx);
    registerMethod<Item>(ctx, "getValue", &getValue);
    registerMethod<Item>(ctx, "setValue", &setValue);
    registerMethod<Item>(ctx, "setValueAutomated", &setValueAutomated);
    registerMethod<Item>(ctx, "addTimer", &Item::addTimer);
    registerMethod<Item>(ctx, "removeTimer", &Item::removeTimer);
    registerMethod<Item>(ctx, "destroy", &Item::destroy);
    registerMethod<Item>(ctx, "getParent", &getParent);
    registerMethod<Item>(ctx, "toFront", &toFront);
    // The plus sign turns the lambda into a plain function pointer, from which the binding
    // template can read the argument and result types.
    registerMethod<Item>(ctx, "isCommandDown", +[](Item* self) { return modifierDown(self, VSTGUI::kControl); });
    registerMethod<Item>(ctx, "isShiftDown", +[](Item* self) { return modifierDown(self, VSTGUI::kShift); });
    registerMethod<Item>(ctx, "isAltDown", +[](Item* self) { return modifierDown(self, VSTGUI::kAlt); });
    registerMethod<Item>(ctx, "click", +[](Item* self) { clickAtCentre(self, VSTGUI::kLButton); });
    registerMethod<Item>(ctx, "rightClick", +[](Item* self) { clickAtCentre(self, VSTGUI::kRButton); });
    registerMethod<Item>(ctx, "setModal", &setModal);
    registerMethod<Item>(ctx, "clearModal", &clearModal);
    registerMethod<Item>(ctx, "refresh", +[](Item* self) { self->refresh(); });
    registerMethod<Item>(ctx, "openFile", &openFile);
    registerMethod<Item>(ctx, "getClipboardText", &getClipboardText);
    registerMethod<Item>(ctx, "startDrag", &startDrag);
    registerMethod<Item>(ctx, "toFrameX", &toFrameX);
    registerMethod<Item>(ctx, "toFrameY", &toFrameY);
    registerMethod<Item>(ctx, "getProperty", &getProperty);

    // Registered without a writer, so scripts can read the class name but not change it.
    registerProperty<Item>(ctx, "className", &getClassName);
    // Uses the same functions as the two methods above, so assigning to value does not inform the
    // listener either.
    registerProperty<Item>(ctx, "value", &getValue, &setValue);
    registerProperty<Item>(ctx, "defaultValue", &getDefaultValue, &setDefaultValue);
    registerProperty<Item>(ctx, "acceptDrop", &getAcceptDrop, &setAcceptDrop);
    registerProperty<Item>(ctx, "wantIdle", &getWantIdle, &setWantIdle);
    registerProperty<Item>(ctx, "wantAutomationNotifications", &getWantAutomation, &setWantAutomation);
    registerProperty<Item>(ctx, "wantDeleteNotifications", &getWantDelete, &setWantDelete);
    registerProperty<Item>(ctx, "wantChangesNotifications", &getWantChanges, &setWantChanges);
    registerProperty<Item>(ctx, "alpha", &getAlpha, &setAlpha);
    registerProperty<Item>(ctx, "visible", &getVisible, &setVisible);
    registerProperty<Item>(ctx, "mouseEnabled", &getMouseEnabled, &setMouseEnabled);
    registerProperty<Item>(ctx, "vstParameter", &getVstParameter, &setVstParameter);
    registerProperty<Item>(ctx, "vstParameterOffset", &getVstParameterOffset, &setVstParameterOffset);
    registerProperty<Item>(ctx, "x", &getX, &setX);
    registerProperty<Item>(ctx, "y", &getY, &setY);
    registerProperty<Item>(ctx, "xcenter", &getXCenter, &setXCenter);
    registerProperty<Item>(ctx, "ycenter", &getYCenter, &setYCenter);
    registerProperty<Item>(ctx, "width", &getWidth, &setWidth);
    registerProperty<Item>(ctx, "height", &getHeight, &setHeight);
    registerProperty<Item>(ctx, "variant", &getVariant, &setVariant);
    registerProperty<Item>(ctx, "userData", &getUserData, &setUserData);
}

void registerPanelClass(duk_context* ctx)
{
    using Panel = CustomContainer;
    Script::registerConstructor<Panel, std::string>(ctx, "Panel");
    // Through this link a panel also has the base item's members, which is why none of them are
    // repeated here.
    Script::setBaseClass<Panel, CustomPanelItem>(ctx);
    Script::registerMethod<Panel>(ctx, "addView", &Panel::addItem);
    Script::registerMethod<Panel>(ctx, "registerView", &Panel::registerItemOnly);
    Script::registerMethod<Panel>(ctx, "removeView", &Panel::removeItem);
    Script::registerMethod<Panel>(ctx, "removeAll", &Panel::removeAllItems);
}

void registerTabbedPanelClass(duk_context* ctx)
{
    using Tabs = CustomTabContainer;
    Script::registerConstructor<Tabs, std::string>(ctx, "TabbedPanel");
    // The base is the plain item and not Panel, although both are containers. Members of Panel are
    // therefore not inherited, and adding and removing views are bound to the tab container's own
    // methods.
    Script::setBaseClass<Tabs, CustomPanelItem>(ctx);
    Script::registerMethod<Tabs>(ctx, "addView", &Tabs::addItem);
    Script::registerMethod<Tabs>(ctx, "removeView", &Tabs::removeItem);
    Script::registerMethod<Tabs>(ctx, "removeAll", &Tabs::removeAllItems);
    Script::registerMethod<Tabs>(ctx, "addTab", &Tabs::addTab);
    Script::registerMethod<Tabs>(ctx, "getTab", &Tabs::getTab);
    // Scripts change the number of tabs through methods such as addTab; the property itself has no
    // writer.
    Script::registerProperty<Tabs>(ctx, "numTabs", &Tabs::getNumTabs);
    Script::registerProperty<Tabs>(ctx, "activeTab", &Tabs::getScriptActiveTab, &Tabs::setActiveTab);
}

void registerPanelRootMembers(duk_context* ctx)
{
    using Root = CustomPluginUI;
    // The root has no constructor for scripts either. Its base is Panel's class, so addView and
    // the other container methods work on the root too.
    Script::setBaseClass<Root, CustomContainer>(ctx);
    Script::registerMethod<Root>(ctx, "refreshControls", +[](Root* self) { self->refreshControls(); });
    Script::registerMethod<Root>(ctx, "getControls", &Root::getControls);
    Script::registerMethod<Root>(ctx, "showFileSelector", &Root::showFileSelector);
    Script::registerProperty<Root>(ctx, "defaultWantChangesNotifications", &Root::getDefaultWantChangesNotifications,
                                   &Root::setDefaultWantChangesNotifications);
    // Read only: the size that bindControls kept, not the present one, which scripts read from
    // width and height.
    Script::registerProperty<Root>(ctx, "initialWidth", &Root::getInitialWidth);
    Script::registerProperty<Root>(ctx, "initialHeight", &Root::getInitialHeight);

    Script::registerProperty<VSTGUI::CBitmap>(ctx, "width", +[](VSTGUI::CBitmap* b) { return bitmapSide(b, true); });
    Script::registerProperty<VSTGUI::CBitmap>(ctx, "height", +[](VSTGUI::CBitmap* b) { return bitmapSide(b, false); });
}

void registerPanelScriptClasses(duk_context* ctx)
{
    // Announced before any class is registered, and matched by removeScriptContext when the
    // context ends.
    CustomPanelItem::addScriptContext(ctx);
    for (int step = PanelScriptSteps::kFirstStep; step <= PanelScriptSteps::kLastStep; ++step) {
        switch (step) {
        case PanelScriptSteps::kBaseItem:
            registerPanelItemClass(ctx);
            break;
        case PanelScriptSteps::kPanel:
            registerPanelClass(ctx);
            break;
        case PanelScriptSteps::kTabbedPanel:
            registerTabbedPanelClass(ctx);
            break;
        case PanelScriptSteps::kRootAndExtras:
            registerPanelRootMembers(ctx);
            break;
        // A step without a built-in class, such as kCanvas, does nothing in the switch but still
        // runs the registrations added for it.
        default:
            break;
        }
        // Runs after the built-in class of the same step, so an added registration can build on
        // that class.
        PanelScriptSteps::run(static_cast<PanelScriptSteps::Step>(step), ctx);
    }
}

void installPanelScriptApi()
{
    ScriptApiInstallers::add(kInstallerName, ScriptApiInstallers::kPanelOrder,
                             [](duk_context* ctx, EngineVst&) { registerPanelScriptClasses(ctx); });
    ScriptApiInstallers::addContextListener(kInstallerName, [](duk_context* ctx) {
        // Items that scripts made and never placed have no container to end them. They are
        // released first, while the context is still on the list.
        CustomPanelItem::releaseUnattachedItems(ctx);
        CustomPanelItem::removeScriptContext(ctx);
    });
}

} // namespace Vudarar
