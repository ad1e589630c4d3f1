#pragma once
// The root of a scripted panel ("window" for the scripts): a panel that fills the
// editor, keeps every attached item by class name, binds controls to engine
// parameters by tag, and holds the panel's script context, the engine's main
// timer and the state of a drag started by a script. Owned by the front end;
// UI thread only.

#include "framework/platform/Vst2Interface.h"
#include "ui/panel/containers/CustomContainer.h"
#include "ui/toolkit/views/CControl.h"
#include "ui/toolkit/frame/IDataPackage.h"
#include "ui/widgets/dragdrop/DropTargetTracker.h"

#include <duktape.h>
#include <picojson.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class EngineVst;

namespace Vudarar {

class MainTimer;

class CustomPluginUI : public CustomContainer, public VSTGUI::CControlListener, public DropTargetTracker {
public:
    // The skin property files of this stem belong to another editor.
    static constexpr const char* kRefusedPropertiesStem = "pc";
    static constexpr const char* kParameterKey = "parameter";
    static constexpr const char* kClassKey = "class";

    // The drag data of a drag started by a script: one binary entry of pointer size
    // whose data is the dragged item.
    class PanelItemDataPackage : public VSTGUI::IDataPackage {
    public:
        explicit PanelItemDataPackage(CustomPluginUI& root) : root(root) {}
        std::uint32_t getCount() const override { return 1; }
        std::uint32_t getDataSize(std::uint32_t index) const override;
        Type getDataType(std::uint32_t index) const override;
        std::uint32_t getData(std::uint32_t index, const void*& buffer, Type& type) const override;
        bool isTypeOf(VSTGUI::IdStringPtr className) const override;

    private:
        CustomPluginUI& root;
    };

    CustomPluginUI(VSTGUI::CControlListener* listener, EngineVst* engine, MainTimer* mainTimer);
    ~CustomPluginUI() override;

    bool isRoot() const override { return true; }
    bool isTypeOf(VSTGUI::IdStringPtr className) const override;

    // ---- Operations derived roots replace.
    // The integer of the description's "parameter", -1 without one.
    virtual std::int32_t getTagFromParams(const picojson::value& params);
    void setViewSize(const VSTGUI::CRect& rect, bool invalidate = true) override;
    virtual float getParameterDefaultValue(std::int32_t tag);
    // Pushes every parameter, 0 .. getNumParameters() - 1 in order, to its controls.
    virtual void refreshControls();
    virtual std::int32_t getNumParameters();
    // The engine's value of parameter `tag` (0 without an engine or outside its parameters).
    virtual float getParameterValue(std::int32_t tag);
    virtual bool acceptPropertiesFile(const std::string& stem);
    // Runs the root's own init for an object description, binds every registered
    // control with a tag, and keeps the view size as the initial size.
    virtual void bindControls(const std::string& basePath, const picojson::value& params);

    // ---- CControlListener: a user edit on a bound control.
    void valueChanged(VSTGUI::CControl* control) override;
    void controlBeginEdit(VSTGUI::CControl* control) override;
    void controlEndEdit(VSTGUI::CControl* control) override;

    // ---- Registry and bindings.
    void registerItem(const std::string& className, CustomPanelItem* item);
    void unregisterItem(CustomPanelItem* item);
    // Moves `control` from `oldTag` to `newTag` (-1: none), showing the new parameter.
    void updateParameterBinding(VSTGUI::CControl* control, std::int32_t oldTag, std::int32_t newTag);
    // Sets the controls of `tag` without notifying and calls "whenAutomated" where asked.
    void updateControlsForParameter(std::int32_t tag, float value);
    std::vector<CustomPanelItem*> getControls(const std::string& className) const;
    // The controls bound to `tag`, in binding order.
    std::vector<VSTGUI::CControl*> getBoundControls(std::int32_t tag) const;
    bool isBound(VSTGUI::CControl* control, std::int32_t tag) const;
    std::size_t getNumRegisteredItems() const { return items.size(); }

    // Loads a skin folder (".properties" files whose stem is accepted) and binds the controls.
    bool load(const std::string& skinFolder);
    // Filters are (description, extension) pairs; answers the chosen paths.
    std::vector<std::string> showFileSelector(const std::string& title, const std::string& initialPath,
                                              std::int32_t style, const std::vector<std::string>& filters,
                                              bool allowMultiple);
    // The VST 2 records the filters make (bounded copies, NUL-terminated).
    static std::vector<VstFileType> makeFileTypes(const std::vector<std::string>& filters);

    // ---- Drag started by "startDrag".
    void startDrag(CustomPanelItem* item);
    void endDrag();
    bool isDragging() const { return dragItem != nullptr; }

    duk_context* getDukContext() const { return dukContext; }
    void setDukContext(duk_context* ctx) { dukContext = ctx; }
    EngineVst* getEngine() const { return engine; }
    MainTimer* getMainTimer() const { return mainTimer; }
    VSTGUI::CControlListener* getListener() const { return listener; }
    bool getDefaultWantChangesNotifications() const { return defaultWantChangesNotifications; }
    void setDefaultWantChangesNotifications(bool on) { defaultWantChangesNotifications = on; }
    std::int32_t getInitialWidth() const;
    std::int32_t getInitialHeight() const;

    EngineVst* engine;
    MainTimer* mainTimer;
    std::multimap<std::string, CustomPanelItem*> items;
    std::multimap<std::int32_t, VSTGUI::CControl*> controlsByTag;
    VSTGUI::CControlListener* listener;
    duk_context* dukContext = nullptr;
    bool defaultWantChangesNotifications = true;
    VSTGUI::CRect initialSize;
    PanelItemDataPackage dragData { *this };
    CustomPanelItem* dragItem = nullptr;
    VSTGUI::CView* dragView = nullptr;
};

} // namespace Vudarar
