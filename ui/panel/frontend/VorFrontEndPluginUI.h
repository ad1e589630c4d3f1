#pragma once
// The panel root of the scripted front end: follows the engine's parameter and
// preset events, loads the skin of each content folder from its file system,
// runs the content's panel scripts and the start-up text, looks tags up in the
// project's parameter table and hands operating-system drops to the script of
// the item under the drop. Built by the front-end editor at each open; UI thread
// (a preset event from another thread is moved to the UI thread).

#include "framework/events/PicoEvents.h"
#include "ui/panel/items/CustomPluginUI.h"
#include "ui/panel/frontend/SampleDropTarget.h"

#include <memory>
#include <string>

class FileSystem;

namespace Vudarar {

class VorFrontEndPluginUI : public SampleDropTarget<CustomPluginUI>, public picoevents::ScopedCallbacksHolder {
public:
    static constexpr const char* kPropertiesExtension = ".properties";
    static constexpr const char* kBitmapExtension = ".png";
    static constexpr const char* kFontExtension = ".ttf";
    static constexpr const char* kFontsFolder = "fonts";
    static constexpr const char* kScriptsFolder = "ui/scripts/";
    static constexpr const char* kScriptExtension = ".js";
    static constexpr int kAllLevels = -1;
    static constexpr const char* kWhenClosed = "whenClosed";
    static constexpr const char* kWhenDropFolder = "whenDropFolder";
    static constexpr const char* kWhenDropSampleFile = "whenDropSampleFile";
    static constexpr const char* kWhenDropFile = "whenDropFile";
    // Evaluated after a preset or state load, and at the editor's close.
    static constexpr const char* kPresetChangedText =
        "if (typeof window !== 'undefined' && window && window.notifyEvent) window.notifyEvent('whenPresetChanged')";
    static constexpr const char* kWhenClosedText = "if (typeof whenClosed === 'function') whenClosed()";

    VorFrontEndPluginUI(VSTGUI::CControlListener* listener, EngineVst* engine, const std::string& startScript);
    ~VorFrontEndPluginUI() override;

    // Merges the folder's ".properties" files (with the bitmaps their values name) and
    // registers its "fonts/*.ttf"; null file system: nothing but becoming its own root.
    void loadFromFileSystem(FileSystem* fileSystem, const std::string& folder);

    // ---- Root operations.
    void bindControls(const std::string& basePath, const picojson::value& params) override;
    std::int32_t getTagFromParams(const picojson::value& params) override;
    float getParameterDefaultValue(std::int32_t tag) override;
    std::int32_t getNumParameters() override;
    bool attached(VSTGUI::CView* parent) override;
    bool removed(VSTGUI::CView* parent) override;
    bool onDrop(VSTGUI::IDataPackage* drag, const VSTGUI::CPoint& where) override;

    void onDropFolder(const std::string& path, const VSTGUI::CPoint& where) override;
    void onDropFile(const std::string& path, const VSTGUI::CPoint& where) override;
    void onDropWavFile(const std::string& path, const VSTGUI::CPoint& where) override;
    void onDropFlacFile(const std::string& path, const VSTGUI::CPoint& where) override;

    // The preset notification: two garbage collections, the notification text, every
    // bound control refreshed. Off the UI thread it is posted to the engine's UI queue.
    void presetChanged();

    // Sizes the root to its visible children, the left and top margin repeated.
    void fitToChildren();

    // A content path made safe: "\" to "/", "./" and repeated "/" dropped; empty for an
    // absolute path, a ".." component or a NUL byte.
    static std::string normalizeContentPath(const std::string& path);

    CustomPanelItem* dropTarget = nullptr;
    std::string startScript;

protected:
    bool beforeEntry() override;

private:
    bool hasJavascriptSupport() const;
    // Every expansion's panel scripts but the user expansion's; false when one failed.
    bool runPanelScripts();
    void runStartScript(bool panelScriptsLoaded);
    void callDropTarget(const char* method, const std::string& path);
    bool isLiveItem(const CustomPanelItem* item) const;

    // Lets a notification posted to the UI queue know the root is gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace Vudarar
