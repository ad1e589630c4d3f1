/*
 * Runs the scripted panel root from skin to shutdown. loadFromFileSystem adds a content folder's
 * properties, bitmaps and fonts to the shared skin and font registry; bindControls then evaluates
 * the panel scripts and the start text, fits the root to its visible children and binds the
 * controls. From then on engine events drive it: parameter changes update controls directly, while
 * preset changes move to the UI thread first if needed. Drops from outside go to the item under
 * the pointer, which is checked against the item list before each use because its own script may
 * destroy it.
 */
#include "ui/panel/frontend/VorFrontEndPluginUI.h"

#include "engine/content/FileSystem.h"
#include "engine/content/VorExpansion.h"
#include "engine/content/VorProject.h"
#include "engine/host/EngineVst.h"
#include "engine/host/PluginEvents.h"
#include "framework/platform/PlatformUtilities.h"
#include "framework/plugin/PluginDescription.h"
#include "framework/script/ScriptBinding.h"
#include "ui/skin/GuiProperties.h"
#include "ui/toolkit/drawing/FontRegistry.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <limits>
#include <vector>

namespace Vudarar {
namespace {

constexpr const char* kParentComponent = "..";
constexpr const char* kCurrentComponent = ".";

// Keeps the dot, so "knob.png" gives ".png" and "a.tar.gz" gives ".gz". Callers compare the result
// exactly, so case matters.
std::string fileExtension(const std::string& name)
{
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

// The counterpart of fileExtension: stem and extension together give the name again, as "knob" and
// ".png" do.
std::string stemOf(const std::string& name)
{
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Adds a slash only where one is needed: "ui" and "ui/" both give "ui/a.png" for "a.png", and an
// empty folder gives the bare name.
std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

void logLine(const std::string& line) { std::fprintf(stderr, "Front end: %s\n", line.c_str()); }

// Files of `folder` in name order (a folder's listing order differs between disks), collected
// before anything is read: a later script or property file overrides an earlier one alike everywhere.
std::vector<std::string> listFiles(const FileSystem& fileSystem, const std::string& folder, int depth)
{
    std::vector<std::string> entries;
    fileSystem.enumerate([&entries](const std::string& entry) { entries.push_back(entry); }, folder, depth);
    // Compares bytes, not numbers or letters alone: "10.js" comes before "2.js", and "B.js" before
    // "a.js". Content that depends on load order has to name its files accordingly.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// ---- Evaluation of a content script under its content path, so errors name it.

struct NamedSource {
    // Both pointers are borrowed, because duk_safe_call passes on a single void pointer; the
    // strings must outlive that call.
    const std::string* text;
    const std::string* name;
};

// duk_compile replaces the source and file name with a function, and calling that leaves one
// value, the single result evaluateNamed asks for. A syntax error and a runtime error both unwind
// to the surrounding duk_safe_call.
duk_ret_t compileAndRun(duk_context* ctx, void* udata)
{
    const auto* source = static_cast<const NamedSource*>(udata);
    duk_push_lstring(ctx, source->text->data(), source->text->size());
    duk_push_lstring(ctx, source->name->data(), source->name->size());
    duk_compile(ctx, 0);
    duk_call(ctx, 0);
    return 1;
}

// Leaves the error's text, with "file:line: " before it when the error has them.
duk_ret_t describeError(duk_context* ctx, void*)
{
    const bool isObject = duk_is_object(ctx, -1) != 0;
    std::string prefix;
    if (isObject) {
        duk_get_prop_string(ctx, -1, "fileName");
        duk_get_prop_string(ctx, -2, "lineNumber");
        if (duk_is_string(ctx, -2) && duk_is_number(ctx, -1)) {
            duk_push_sprintf(ctx, "%s:%ld: ", duk_get_string(ctx, -2), static_cast<long>(duk_get_int(ctx, -1)));
        } else {
            // An empty prefix keeps the stack layout the same on both branches, so the index below
            // holds for either.
            duk_push_string(ctx, "");
        }
        // The stack is now error, fileName, lineNumber, prefix, so -4 is the error. Its text is
        // joined to the prefix, for example "scripts/a.js:12: " followed by the message.
        duk_dup(ctx, -4);
        duk_safe_to_string(ctx, -1);
        duk_concat(ctx, 2);
        return 1;
    }
    duk_safe_to_string(ctx, -1);
    return 1;
}

// Evaluates `text` as global code compiled under `name`; on failure answers false and the error text.
bool evaluateNamed(EngineVst& engine, const std::string& text, const std::string& name, std::string& error)
{
    duk_context* ctx = engine.getContext();
    // Without a script context there is nothing to evaluate, and that counts as success, so no
    // alert appears.
    if (ctx == nullptr || engine.getHeap() == nullptr)
        return true;
    Script::Heap::EntryScope scope(engine.getHeap());
    // Both protected functions push onto this same value stack, so room is reserved first. Failure
    // is reported here instead of being thrown.
    if (!duk_check_stack(ctx, 8)) {
        error = "out of memory";
        return false;
    }
    NamedSource source { &text, &name };
    // One result slot is left whether the call succeeds or fails: the script's value or the error.
    // Every path below pops it, so the stack ends at the height it started with.
    if (duk_safe_call(ctx, &compileAndRun, &source, 0, 1) == DUK_EXEC_SUCCESS) {
        duk_pop(ctx);
        return true;
    }
    // Reading fileName and lineNumber can run a script's getter, which may itself throw, so the
    // description is protected too. It consumes the first error and leaves one value in its place.
    if (duk_safe_call(ctx, &describeError, nullptr, 1, 1) != DUK_EXEC_SUCCESS) {
        duk_pop(ctx);
        error = "unknown error";
        return false;
    }
    const char* described = duk_get_string(ctx, -1);
    error = described != nullptr ? described : "unknown error";
    duk_pop(ctx);
    return false;
}

// Runs the notification of a preset change posted from another thread, unless the root went away.
class PresetNotification : public Runnable {
public:
    PresetNotification(VorFrontEndPluginUI& root, std::weak_ptr<bool> alive) : root(root), alive(std::move(alive)) {}
    void run() override
    {
        // The root reference may dangle by now, so it is not touched until the lock succeeds. This
        // holds as long as run() executes on the thread that destroys the root.
        if (alive.lock())
            root.presetChanged();
    }

private:
    VorFrontEndPluginUI& root;
    std::weak_ptr<bool> alive;
};

} // namespace

VorFrontEndPluginUI::VorFrontEndPluginUI(VSTGUI::CControlListener* listener, EngineVst* engine,
                                         const std::string& startScript)
    : SampleDropTarget<CustomPluginUI>(listener, engine, engine != nullptr ? &engine->getMainTimer() : nullptr)
    , startScript(startScript)
{
    // Without an engine the root has no script context and no subscriptions; the methods below
    // that can be reached in that state test engine themselves.
    if (engine == nullptr)
        return;
    setDukContext(engine->getContext());
    if (PluginEvents* events = engine->getPluginEvents()) {
        subscribe(events->parameterChanged, [this](int index, float value) { updateControlsForParameter(index, value); });
        subscribe(events->presetChanged, [this] { presetChanged(); });
    }
}

VorFrontEndPluginUI::~VorFrontEndPluginUI()
{
    *alive = false;
    // Giving up this reference makes the lock in a queued PresetNotification fail. The callbacks
    // go next, because the subscribed lambdas capture this.
    alive.reset();
    releaseCallbacks();
}

// ---- Engine events.

void VorFrontEndPluginUI::presetChanged()
{
    if (engine == nullptr)
        return;
    // Off the UI thread only a notification is queued; it calls this method again, and the second
    // pass does the work below.
    if (!isUiThread()) {
        engine->getRunnableQueue().post(new PresetNotification(*this, alive));
        return;
    }
    engine->collectGarbage();
    engine->evalScript(kPresetChangedText);
    // Comes after the script, so the controls also pick up what the script may have changed.
    refreshControls();
}

// ---- Skin.

std::string VorFrontEndPluginUI::normalizeContentPath(const std::string& path)
{
    // An empty result means refused, so callers must test for it. "a\.\b//c.png" becomes
    // "a/b/c.png", while "/a.png", "C:a.png" and "a/../b.png" are all refused.
    if (path.empty() || path.find('\0') != std::string::npos)
        return {};
    std::string text = path;
    std::replace(text.begin(), text.end(), '\\', '/');
    if (text.front() == '/' || (text.size() > 1 && text[1] == ':'))
        return {};
    std::string result;
    std::size_t start = 0;
    // The bound includes the size itself so that the last component is handled: for "a/b" the cuts
    // are 1 and 3, start becomes 2 and then 4, and the loop ends.
    while (start <= text.size()) {
        const std::size_t cut = std::min(text.find('/', start), text.size());
        const std::string component = text.substr(start, cut - start);
        start = cut + 1;
        if (component.empty() || component == kCurrentComponent)
            continue;
        // Refused outright rather than resolved, even where the path would stay inside the folder.
        if (component == kParentComponent)
            return {};
        result += result.empty() ? component : "/" + component;
    }
    return result;
}

// Called once per expansion, and each call adds to the same shared skin, so the order of the calls
// matters where folders define the same key.
void VorFrontEndPluginUI::loadFromFileSystem(FileSystem* fileSystem, const std::string& folder)
{
    pluginUI = this;
    if (fileSystem == nullptr)
        return;
    GuiProperties* skin = GuiProperties::get();

    for (const std::string& entry : listFiles(*fileSystem, folder, 0)) {
        if (fileExtension(entry) != kPropertiesExtension || !acceptPropertiesFile(stemOf(entry)))
            continue;
        PropertiesLoader properties;
        properties.loadText(fileSystem->readFile(joinPath(folder, entry), true));
        for (const auto& [key, value] : properties.getProperties()) {
            // A property counts as a bitmap by its value's extension alone, whatever its key is.
            if (fileExtension(value) != kBitmapExtension)
                continue;
            // The file is read from the scale folder, but the skin receives the bitmap under the
            // value as the property writes it, so the lookup name doesn't depend on the scale.
            const std::string relative = normalizeContentPath(GuiProperties::scaleFolder + value);
            if (relative.empty()) {
                logLine("bitmap path refused: " + value);
                continue;
            }
            const std::string bytes = fileSystem->readFile(joinPath(folder, relative), true);
            // An empty read is skipped; the remaining bitmaps and the property merge still go
            // ahead.
            if (!bytes.empty())
                skin->getBitmapFromMemory(value, bytes.data(), bytes.size());
        }
        skin->merge(properties);
    }

    const std::string fonts = joinPath(folder, kFontsFolder);
    for (const std::string& entry : listFiles(*fileSystem, fonts, 0)) {
        if (fileExtension(entry) != kFontExtension)
            continue;
        const std::string name = normalizeContentPath(entry);
        // Fonts must lie directly in the fonts folder, so a name that still holds a slash is
        // refused. The stem becomes the font's registered name: "Title.ttf" would be registered as
        // "Title".
        if (name.empty() || name.find('/') != std::string::npos) {
            logLine("font path refused: " + entry);
            continue;
        }
        const std::string bytes = fileSystem->readFile(joinPath(fonts, name), true);
        if (!bytes.empty())
            VSTGUI::FontRegistry::registerFont(stemOf(name), bytes.data(), bytes.size());
    }
}

// ---- Binding.

bool VorFrontEndPluginUI::hasJavascriptSupport() const
{
    VorProject* project = engine != nullptr ? engine->getProject() : nullptr;
    const PluginDescription* description = project != nullptr ? project->getPluginDescription() : nullptr;
    return description != nullptr && description->hasJavascriptSupport();
}

// Call only when hasJavascriptSupport() is true, which guarantees the engine and project used here
// unchecked. A failing script raises its own alert and the rest still run; the result is false if
// at least one failed.
bool VorFrontEndPluginUI::runPanelScripts()
{
    VorProject* project = engine->getProject();
    bool allLoaded = true;
    for (int index = 0; index < project->getNumExpansions(); ++index) {
        VorExpansion* expansion = project->getExpansion(index);
        // The user expansion contributes a skin through loadPluginUI, but its scripts are not run
        // here.
        if (expansion == nullptr || expansion == project->getUserExpansion())
            continue;
        const std::shared_ptr<FileSystem> fileSystem = expansion->getFileSystem();
        if (!fileSystem)
            continue;
        for (const std::string& entry : listFiles(*fileSystem, kScriptsFolder, kAllLevels)) {
            if (fileExtension(entry) != kScriptExtension)
                continue;
            const std::string path = std::string(kScriptsFolder) + entry;
            std::string error;
            if (!evaluateNamed(*engine, fileSystem->readFile(path, true), path, error)) {
                displayAlert(DukglueContextOwner::kScriptErrorTitle, error);
                allLoaded = false;
            }
        }
    }
    return allLoaded;
}

void VorFrontEndPluginUI::runStartScript(bool panelScriptsLoaded)
{
    std::string error;
    // The start text doubles as its own file name, so an error raised in "main();" is reported as
    // "main();:1: " and the message.
    if (evaluateNamed(*engine, startScript, startScript, error))
        return;
    // A panel script that failed already explained why the start-up text fails.
    if (!panelScriptsLoaded)
        logLine("start-up script failed after a panel script error: " + error);
    else
        displayAlert(DukglueContextOwner::kScriptErrorTitle, error);
}

void VorFrontEndPluginUI::bindControls(const std::string& basePath, const picojson::value& params)
{
    const bool withScripts = hasJavascriptSupport();
    const bool panelScriptsLoaded = withScripts ? runPanelScripts() : true;
    strategy.enabled = false;
    if (withScripts)
        runStartScript(panelScriptsLoaded);
    // The start script can create and move children, so the size is taken only after it.
    // FrontEndEditor reads this size once loadPluginUI returns.
    fitToChildren();
    CustomPluginUI::bindControls(basePath, params);
}

// Gives the right and bottom edges the same margin as the left and top ones. Visible children
// spanning 10 to 210 across give a width of 210 + 10 = 220. Hidden children don't count, and with
// none visible the root shrinks to an empty rectangle at its current origin.
void VorFrontEndPluginUI::fitToChildren()
{
    bool any = false;
    VSTGUI::CCoord left = 0, top = 0, right = 0, bottom = 0;
    for (std::size_t index = 0; index < getNbViews(); ++index) {
        VSTGUI::CView* child = VSTGUI::CViewContainer::getView(index);
        if (child == nullptr || !child->isVisible())
            continue;
        const VSTGUI::CRect& rect = child->getViewSize();
        // The first visible child sets the extents instead of being compared with the zeros;
        // otherwise a child at 20 would yield a left margin of 0.
        left = any ? std::min(left, rect.left) : rect.left;
        top = any ? std::min(top, rect.top) : rect.top;
        right = any ? std::max(right, rect.right) : rect.right;
        bottom = any ? std::max(bottom, rect.bottom) : rect.bottom;
        any = true;
    }
    const VSTGUI::CRect& current = getViewSize();
    const VSTGUI::CRect fitted = any ? VSTGUI::CRect(current.left, current.top, current.left + right + left,
                                                     current.top + bottom + top)
                                     : VSTGUI::CRect(current.left, current.top, current.left, current.top);
    setViewSize(fitted);
    setMouseableArea(fitted);
}

std::int32_t VorFrontEndPluginUI::getTagFromParams(const picojson::value& params)
{
    if (!params.is<picojson::object>() || !params.contains(kParameterKey))
        return kNoTag;
    const picojson::value& parameter = params.get(kParameterKey);
    // Keeps the low 32 bits, so 4294967297 becomes tag 1. A number that picojson holds as a
    // double, such as 12.5, is not an integer here and ends as kNoTag.
    if (parameter.is<std::int64_t>())
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(parameter.get<std::int64_t>())));
    if (parameter.is<std::string>()) {
        VorProject* project = engine != nullptr ? engine->getProject() : nullptr;
        if (project == nullptr)
            return kNoTag;
        return project->getParametersDefinition().getParameterIndex(parameter.get<std::string>());
    }
    return kNoTag;
}

float VorFrontEndPluginUI::getParameterDefaultValue(std::int32_t tag)
{
    VorProject* project = engine != nullptr ? engine->getProject() : nullptr;
    // Tags outside the parameter table are answered with 0 here and never reach the engine.
    if (project == nullptr || tag < 0 || tag >= project->getParametersDefinition().getNumParameters())
        return 0.0f;
    return engine->getParameterDefault(tag);
}

std::int32_t VorFrontEndPluginUI::getNumParameters()
{
    VorProject* project = engine != nullptr ? engine->getProject() : nullptr;
    return project != nullptr ? project->getParametersDefinition().getNumParameters() : 0;
}

// ---- View life.

bool VorFrontEndPluginUI::attached(VSTGUI::CView* parent)
{
    dropTarget = nullptr;
    refreshControls();
    return SampleDropTarget<CustomPluginUI>::attached(parent);
}

bool VorFrontEndPluginUI::removed(VSTGUI::CView* parent)
{
    PanelDispatchScope scope;
    // Scripts hear of the closing before the base class takes the view down: first this item's own
    // handler, then the global text. FrontEndEditor clears the window global only afterwards, so
    // both can still use it.
    if (getDukContext() != nullptr)
        notifyScript(kWhenClosed);
    if (engine != nullptr) {
        engine->evalScript(kWhenClosedText);
        engine->collectGarbage();
    }
    dropTarget = nullptr;
    return SampleDropTarget<CustomPluginUI>::removed(parent);
}

// ---- Drops.

bool VorFrontEndPluginUI::onDrop(VSTGUI::IDataPackage* drag, const VSTGUI::CPoint& where)
{
    // A drag a script started inside the panel is the item's own drop.
    if (drag == &dragData)
        return SampleDropTarget<CustomPluginUI>::onDrop(drag, where);
    dropTarget = nullptr;
    // `where` is in the parent's coordinates, as the search takes it.
    VSTGUI::CView* hit = VSTGUI::CViewContainer::getViewAt(where, true, true);
    // A hit on the bare root, or on a view that is no CustomPanelItem, leaves no target. The
    // package is still walked and reported as handled, but no script is called.
    if (hit != nullptr && hit != static_cast<VSTGUI::CView*>(this))
        dropTarget = dynamic_cast<CustomPanelItem*>(hit);
    const bool handled = dropPackage(drag, where);
    // A handler may have destroyed the item during the last entry, after the final beforeEntry
    // check, so a stale pointer is dropped here.
    if (!isLiveItem(dropTarget))
        dropTarget = nullptr;
    return handled;
}

// Losing the target doesn't end the drop: the remaining entries are still visited, and
// callDropTarget ignores them.
bool VorFrontEndPluginUI::beforeEntry()
{
    if (dropTarget != nullptr && !isLiveItem(dropTarget))
        dropTarget = nullptr;
    return true;
}

// The pointer may be stale, so it is only compared by address until it is found in items; reading
// through it first could touch freed memory. An item already being destroyed counts as gone.
bool VorFrontEndPluginUI::isLiveItem(const CustomPanelItem* item) const
{
    if (item == nullptr)
        return false;
    for (const auto& entry : items)
        if (entry.second == item)
            return !item->isDestroying();
    return false;
}

void VorFrontEndPluginUI::callDropTarget(const char* method, const std::string& path)
{
    if (dropTarget != nullptr && isLiveItem(dropTarget))
        dropTarget->notifyScript(method, path);
}

void VorFrontEndPluginUI::onDropFolder(const std::string& path, const VSTGUI::CPoint&)
{
    callDropTarget(kWhenDropFolder, path);
}

void VorFrontEndPluginUI::onDropFile(const std::string& path, const VSTGUI::CPoint&)
{
    callDropTarget(kWhenDropFile, path);
}

void VorFrontEndPluginUI::onDropWavFile(const std::string& path, const VSTGUI::CPoint&)
{
    callDropTarget(kWhenDropSampleFile, path);
}

// Shares the handler with WAV files, so a script can tell the two apart only by the path it
// receives.
void VorFrontEndPluginUI::onDropFlacFile(const std::string& path, const VSTGUI::CPoint&)
{
    callDropTarget(kWhenDropSampleFile, path);
}

} // namespace Vudarar
