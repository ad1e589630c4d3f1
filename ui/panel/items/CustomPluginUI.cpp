/*
 * Keeps a scripted panel's root and carries values between its controls, the engine and the
 * scripts. Two multimaps hold the state: items lists panel items by class name, controlsByTag
 * lists controls by parameter number. Items enter the first through registerItem, and
 * bindControls, the last step of load, fills the second from it. A user edit arrives in
 * valueChanged and goes to the outside listener, then to the other controls of that tag;
 * updateControlsForParameter pushes a value the other way and can call a script. Both of these
 * loops walk a copy inside a PanelDispatchScope, because a script may rebind or destroy items
 * meanwhile.
 */
#include "ui/panel/items/CustomPluginUI.h"

#include "engine/host/EngineVst.h"
#include "framework/state/JsonHelpers.h"
#include "ui/skin/GuiProperties.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/widgets/lists/FileSelector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace Vudarar {

// ---- Drag data.

std::uint32_t CustomPluginUI::PanelItemDataPackage::getDataSize(std::uint32_t index) const
{
    return index == 0 ? static_cast<std::uint32_t>(sizeof(CustomPanelItem*)) : 0u;
}

VSTGUI::IDataPackage::Type CustomPluginUI::PanelItemDataPackage::getDataType(std::uint32_t index) const
{
    return index == 0 ? kBinary : kError;
}

std::uint32_t CustomPluginUI::PanelItemDataPackage::getData(std::uint32_t index, const void*& buffer, Type& type) const
{
    // The package has one entry, so any other index answers null, kError and 0 bytes, in step with
    // getDataSize and getDataType.
    if (index != 0) {
        buffer = nullptr;
        type = kError;
        return 0;
    }
    // The data is the dragged item itself.
    buffer = root.dragItem;
    type = kBinary;
    return static_cast<std::uint32_t>(sizeof(CustomPanelItem*));
}

bool CustomPluginUI::PanelItemDataPackage::isTypeOf(VSTGUI::IdStringPtr className) const
{
    return sameName(className, "IDataPackage") || VSTGUI::IDataPackage::isTypeOf(className);
}

// ---- Root.

CustomPluginUI::CustomPluginUI(VSTGUI::CControlListener* listener, EngineVst* engine, MainTimer* mainTimer)
    : engine(engine), mainTimer(mainTimer), listener(listener)
{
    // The drag data lives as long as the root: it is never released to zero.
    dragData.remember();
}

CustomPluginUI::~CustomPluginUI()
{
    // Declared first, so it ends after the whole body: a destroy that a deletion handler asks for
    // is queued and cannot delete an item under the loops below.
    PanelDispatchScope scope;
    Script::invalidate(dukContext, static_cast<CustomPanelItem*>(this));
    endDrag();
    clearCurrentTarget();
    // 1. The root's own children go with release.
    relayoutEnabled = false;
    removeAll(true);
    // 2. The root's own entry.
    for (auto it = items.begin(); it != items.end();) {
        // The cast gives the base pointer that the map stores. If this entry stayed, the loop of
        // step 4 would delete the root inside its own destructor.
        if (it->second == static_cast<CustomPanelItem*>(this))
            it = items.erase(it);
        else
            ++it;
    }
    // 3. Containers still registered let their children go without release: the
    // registry deletes each item itself.
    for (const auto& entry : items)
        if (auto* container = dynamic_cast<VSTGUI::CViewContainer*>(entry.second->getView()))
            container->removeAll(false);
    // Registered items shown elsewhere (the frame's modal view) leave that parent.
    for (const auto& entry : items)
        if (VSTGUI::CView* view = entry.second->getView())
            if (auto* parent = dynamic_cast<VSTGUI::CViewContainer*>(view->getParentView()))
                parent->removeView(view, false);
    // 4. Delete every item still registered, one at a time: each destruction removes
    // its own entry (and may remove others), so the registry is read again each time.
    while (!items.empty()) {
        CustomPanelItem* item = items.begin()->second;
        item->announceDeletion();
        // The announcement can change the registry, so the item is used again only if it is still
        // the first entry. The test compares pointers and does not touch the item.
        if (!items.empty() && items.begin()->second == item) {
            if (VSTGUI::CView* view = item->getView()) {
                // Whatever references others hold, the root ends the item now.
                while (view->getNbReference() > 1)
                    view->forget();
                // With three references the loop above drops two and this call drops the last one,
                // which ends the view and the item with it.
                view->forget();
            } else {
                // An item without a view has no reference count to run down, so it is deleted
                // directly.
                delete item;
            }
        }
    }
    // Items unregistered by "removeView" while in no view, then those the scripts made
    // and never gave to any container or root.
    CustomPanelItem::releaseItemsLeftBy(this);
    CustomPanelItem::releaseUnattachedItems(dukContext);
    // 5.
    controlsByTag.clear();
    items.clear();
    // The base class destructors run after this body, and must not find a root here whose maps are
    // already emptied.
    pluginUI = nullptr;
}

bool CustomPluginUI::isTypeOf(VSTGUI::IdStringPtr className) const
{
    return (className != nullptr && std::strcmp(className, "CustomPluginUI") == 0) || CustomContainer::isTypeOf(className);
}

std::int32_t CustomPluginUI::getTagFromParams(const picojson::value& params)
{
    // Read as 64 bits so that the range is checked before narrowing: 4294967296 is refused here,
    // while a plain cast would turn it into parameter 0. A value of 3 is answered as 3, and -2 as
    // kNoTag.
    std::int64_t parameter = kNoTag;
    if (!readIntegerIfPresent(parameter, params, kParameterKey))
        return kNoTag;
    if (parameter < kNoTag || parameter > INT32_MAX)
        return kNoTag;
    return static_cast<std::int32_t>(parameter);
}

void CustomPluginUI::setViewSize(const VSTGUI::CRect& rect, bool invalidate)
{
    CustomContainer::setViewSize(rect, invalidate);
    if (VSTGUI::CFrame* frame = getFrame()) {
        frame->setSize(rect.getWidth(), rect.getHeight());
        // The qualified name calls the plain view version and skips any override in CFrame, so the
        // frame's rectangle is set without going through the frame's own resize logic.
        frame->VSTGUI::CView::setViewSize(rect, invalidate);
    }
}

float CustomPluginUI::getParameterDefaultValue(std::int32_t) { return 0.0f; }

void CustomPluginUI::refreshControls()
{
    const std::int32_t count = getNumParameters();
    for (std::int32_t index = 0; index < count; ++index)
        updateControlsForParameter(index, getParameterValue(index));
}

float CustomPluginUI::getParameterValue(std::int32_t tag)
{
    // Negative tags, kNoTag among them, never reach the engine; the upper bound is left to the
    // engine.
    return engine != nullptr && tag >= 0 ? engine->getParameter(tag) : 0.0f;
}

std::int32_t CustomPluginUI::getNumParameters() { return engine != nullptr ? engine->getAeffect()->numParams : 0; }

// The whole stem has to match, case included: "pc" is refused, "pc2" and "PC" are accepted.
bool CustomPluginUI::acceptPropertiesFile(const std::string& stem) { return stem != kRefusedPropertiesStem; }

void CustomPluginUI::bindControls(const std::string& basePath, const picojson::value& params)
{
    // load passes a null value, so there the root's own init is skipped and only the binding below
    // takes place.
    if (params.is<picojson::object>()) {
        std::string className;
        readStringIfPresent(className, params, kClassKey);
        init(params, basePath, className, this);
    }
    for (const auto& entry : items) {
        CustomPanelItem* item = entry.second;
        VSTGUI::CControl* control = item->getControl();
        // An item can be registered without a control or a parameter; it stays in items but gets
        // no entry by tag.
        if (control == nullptr || item->tag < 0)
            continue;
        control->setListener(this);
        controlsByTag.emplace(item->tag, control);
    }
    // Taken last, after init has had its chance to size the view. Later resizes leave this copy
    // alone.
    initialSize = getViewSize();
}

// ---- Edits.

void CustomPluginUI::valueChanged(VSTGUI::CControl* control)
{
    if (control == nullptr)
        return;
    // The outside listener hears the edit before the sibling controls change. Tag and value are
    // read after this call, so a change the listener makes to the control is what the siblings
    // receive.
    if (listener != nullptr)
        listener->valueChanged(control);
    const std::int32_t tag = control->getTag();
    const float value = control->getValue();
    // A snapshot: a sibling's reaction may rebind or destroy controls.
    PanelDispatchScope scope;
    for (VSTGUI::CControl* other : getBoundControls(tag)) {
        auto* item = dynamic_cast<CustomPanelItem*>(other);
        // The edited control already shows the value. A sibling that an earlier setValue moved to
        // another tag is skipped, as is one waiting for its destruction.
        if (other == control || !isBound(other, tag) || (item != nullptr && PanelDispatchScope::isPending(item)))
            continue;
        other->setValue(value);
    }
}

void CustomPluginUI::controlBeginEdit(VSTGUI::CControl* control)
{
    if (listener != nullptr)
        listener->controlBeginEdit(control);
}

void CustomPluginUI::controlEndEdit(VSTGUI::CControl* control)
{
    if (listener != nullptr)
        listener->controlEndEdit(control);
}

// ---- Registry and bindings.

void CustomPluginUI::registerItem(const std::string& className, CustomPanelItem* item)
{
    if (item == nullptr)
        return;
    // Several items may share a class name. The entry by tag is not made here but in bindControls
    // or updateParameterBinding.
    items.emplace(className, item);
    if (item->tag == kNoTag)
        return;
    if (VSTGUI::CControl* control = item->getControl()) {
        control->setListener(this);
        control->setValue(getParameterValue(item->tag));
    }
}

void CustomPluginUI::unregisterItem(CustomPanelItem* item)
{
    if (item == nullptr)
        return;
    for (auto it = items.begin(); it != items.end();) {
        if (it->second == item)
            it = items.erase(it);
        else
            ++it;
    }
    // The whole map is searched by pointer instead of by the item's tag, so an entry left under
    // another tag goes as well.
    if (VSTGUI::CControl* control = item->boundControl) {
        for (auto it = controlsByTag.begin(); it != controlsByTag.end();) {
            if (it->second == control)
                it = controlsByTag.erase(it);
            else
                ++it;
        }
    }
    // Otherwise dragItem would still point to the item after it has gone.
    if (dragItem == item)
        endDrag();
}

void CustomPluginUI::updateParameterBinding(VSTGUI::CControl* control, std::int32_t oldTag, std::int32_t newTag)
{
    if (control == nullptr)
        return;
    if (oldTag >= 0) {
        const auto range = controlsByTag.equal_range(oldTag);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == control) {
                controlsByTag.erase(it);
                // One entry is removed, and the loop must stop here because erase has made the
                // iterator invalid.
                break;
            }
    }
    if (newTag >= 0) {
        // Moving from tag 3 to 8 drops the entry under 3, adds one under 8 and shows the value of
        // parameter 8. With a new tag of -1 the control keeps its value and listener.
        controlsByTag.emplace(newTag, control);
        control->setValue(getParameterValue(newTag));
        control->setListener(this);
    }
}

bool CustomPluginUI::isBound(VSTGUI::CControl* control, std::int32_t tag) const
{
    const auto range = controlsByTag.equal_range(tag);
    // Compares addresses and calls nothing on the control.
    return std::any_of(range.first, range.second, [control](const auto& entry) { return entry.second == control; });
}

void CustomPluginUI::updateControlsForParameter(std::int32_t tag, float value)
{
    PanelDispatchScope scope;
    for (VSTGUI::CControl* control : getBoundControls(tag)) {
        // Skip a control a previous "whenAutomated" rebound or destroyed.
        auto* item = dynamic_cast<CustomPanelItem*>(control);
        if (!isBound(control, tag) || (item != nullptr && PanelDispatchScope::isPending(item)))
            continue;
        // The value is set before the script is told, so a handler that reads the control sees the
        // new one.
        control->setValue(value);
        if (item != nullptr && item->wantAutomationNotifications)
            item->notifyScript(CustomPanelItem::kWhenAutomated, static_cast<double>(value));
    }
}

std::vector<CustomPanelItem*> CustomPluginUI::getControls(const std::string& className) const
{
    std::vector<CustomPanelItem*> found;
    const auto range = items.equal_range(className);
    for (auto it = range.first; it != range.second; ++it)
        found.push_back(it->second);
    return found;
}

std::vector<VSTGUI::CControl*> CustomPluginUI::getBoundControls(std::int32_t tag) const
{
    std::vector<VSTGUI::CControl*> found;
    const auto range = controlsByTag.equal_range(tag);
    for (auto it = range.first; it != range.second; ++it)
        found.push_back(it->second);
    return found;
}

// ---- Skin and files.

bool CustomPluginUI::load(const std::string& skinFolder)
{
    pluginUI = this;
    GuiProperties* store = GuiProperties::get();
    const std::string folder = store->prepareSkinFolder(skinFolder);
    if (folder.empty())
        return false;
    store->registerFonts(folder);
    store->mergeProperties(folder, true, [this](const std::string& stem) { return acceptPropertiesFile(stem); });
    bindControls(folder, picojson::value());
    return true;
}

std::vector<VstFileType> CustomPluginUI::makeFileTypes(const std::vector<std::string>& filters)
{
    std::vector<VstFileType> types;
    // Testing i + 1 skips a last description without an extension, and an empty list makes no
    // pass.
    for (std::size_t i = 0; i + 1 < filters.size(); i += 2) {
        const std::string& description = filters[i];
        const std::string& extension = filters[i + 1];
        // The first character is dropped whatever it is, so extensions come with their dot: ".wav"
        // gives "wav". An empty one is kept apart because substr(1) would throw on it.
        const std::string bare = extension.empty() ? extension : extension.substr(1);
        VstFileType type {};
        fillVstFileType(type, description, extension, bare, bare, bare, bare);
        types.push_back(type);
    }
    return types;
}

std::vector<std::string> CustomPluginUI::showFileSelector(const std::string& title, const std::string& initialPath,
                                                          std::int32_t style, const std::vector<std::string>& filters,
                                                          bool allowMultiple)
{
    std::vector<VstFileType> types = makeFileTypes(filters);
    std::vector<VstFileType*> pointers;
    // The addresses are taken once the vector is complete, since growing it could move the
    // records. The vector is also declared before the selector and so outlives it.
    for (VstFileType& type : types)
        pointers.push_back(&type);
    FileSelector selector(getFrame(), style, pointers, allowMultiple);
    try {
        // A selector that throws a standard exception gives the script an empty list instead of an
        // error.
        selector.run(title.c_str(), initialPath.c_str());
    } catch (const std::exception&) {
        return {};
    }
    return selector.selectedFiles;
}

// ---- Drag.

void CustomPluginUI::startDrag(CustomPanelItem* item)
{
    // Starting with a null item leaves both pointers null, the same state as endDrag.
    dragItem = item;
    dragView = item != nullptr ? item->getView() : nullptr;
}

void CustomPluginUI::endDrag()
{
    dragItem = nullptr;
    dragView = nullptr;
}

// Rounds toward zero, so a width of 640.9 is answered as 640.
std::int32_t CustomPluginUI::getInitialWidth() const { return static_cast<std::int32_t>(std::trunc(initialSize.getWidth())); }

std::int32_t CustomPluginUI::getInitialHeight() const
{
    return static_cast<std::int32_t>(std::trunc(initialSize.getHeight()));
}

} // namespace Vudarar
