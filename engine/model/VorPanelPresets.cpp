/*
 * Turns a module's preset names into file paths under its own root and moves program states
 * between those files and the module. Folders and names pass isSafePiece before a path is built
 * from them, and presetFilePath checks the finished path again. Loading reads the file first,
 * applies it with processing suspended, and wraps this in script calls built with quoteForScript.
 * Both listings share one directory walk and differ in their file system, their order and how they
 * hand out names.
 */
#include "engine/model/VorPanelPresets.h"

#include "engine/content/FileSystem.h"
#include "engine/content/VorExpansion.h"
#include "engine/content/VorProject.h"
#include "engine/host/PluginEvents.h"
#include "engine/model/VorPlugin.h"
#include "framework/plugin/PluginDescription.h"
#include "framework/state/StateJsonWriter.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace VorPanelPresets {

namespace {

constexpr int kAnyDepth = -1;
constexpr char kParentElement[] = "..";

bool endsWith(const std::string& text, const std::string& suffix)
{
    // The size test comes first, as the unsigned subtraction would wrap for a text shorter than
    // the suffix.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A piece of a preset path from content or a script: relative, without NUL or "..".
bool isSafePiece(std::string piece)
{
    if (piece.find('\0') != std::string::npos)
        return false;
    // Normalised before the tests, since the path is built from normalised text as well.
    FileSystem::normalizePath(piece);
    if (!piece.empty() && piece[0] == '/')
        return false;
    // A colon in second place marks a drive path such as "C:/x".
    if (piece.size() > 1 && piece[1] == ':')
        return false;
    std::size_t start = 0;
    // Steps through the elements between slashes; the last one sets `start` past the size and ends
    // the loop. "a/../b" is refused at its second element, while "a..b" passes, because whole
    // elements are compared.
    while (start <= piece.size()) {
        std::size_t end = piece.find('/', start);
        if (end == std::string::npos)
            end = piece.size();
        if (piece.compare(start, end - start, kParentElement) == 0)
            return false;
        start = end + 1;
    }
    return true;
}

std::string joined(const std::string& root, const std::string& folder)
{
    std::string path = root + folder;
    FileSystem::normalizePath(path);
    // Ends in a slash so that a file name can be appended directly.
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

// Calls `visit` with the name of every ".json" file under `folder` (any depth), without
// the extension and with "\" as "/", in the file system's order.
template <typename Visit>
void forEachPresetName(FileSystem& fileSystem, VorPlugin& module, const std::string& folder, Visit&& visit)
{
    const std::string extension = kExtension;
    fileSystem.enumerate(
        [&](const std::string& entry) {
            if (!endsWith(entry, extension))
                return;
            std::string name = entry.substr(0, entry.size() - extension.size());
            std::replace(name.begin(), name.end(), '\\', '/');
            visit(std::move(name));
        },
        joined(presetsRoot(module), folder), kAnyDepth);
}

bool wantsNotifications(VorPlugin& module)
{
    const VorProject* project = module.getProject();
    const Vudarar::PluginDescription* description = project != nullptr ? project->getPluginDescription() : nullptr;
    return description != nullptr && description->wantsPanelPresetNotifications();
}

void notifyPanelScripts(VorPlugin& module, const char* call)
{
    PluginEvents* events = module.getEngineEvents();
    if (events == nullptr)
        return;
    // The uid is quoted as a literal, so a module "Osc1" yields
    // plugin.beforePanelPresetChanged("Osc1"); as the script.
    std::string script = call + quoteForScript(module.getUid()) + kCallEnd;
    events->evaluateScript.fire(script);
}

} // namespace

std::string presetsRoot(VorPlugin& module)
{
    const VorPluginInfo* info = module.getPluginInfo();
    const std::string tag = info != nullptr && info->key != nullptr ? info->key : "";
    return std::string(kRootFolder) + "/" + tag + "/";
}

std::string presetFilePath(VorPlugin& module, const std::string& folder, const std::string& name)
{
    // An empty folder is accepted and means the presets root itself; an empty name has no file.
    if (!isSafePiece(folder) || !isSafePiece(name) || name.empty())
        return {};
    const std::string root = presetsRoot(module);
    std::string path = joined(root, folder) + name;
    FileSystem::normalizePath(path);
    if (!endsWith(path, kExtension))
        path += kExtension;
    // Tests the finished path, after joining and normalising: it must still begin with the root
    // and be longer than it.
    if (!FileSystem::isContainedPath(path) || path.compare(0, root.size(), root) != 0 || path.size() <= root.size())
        return {};
    return path;
}

std::vector<std::string> getPanelPresetsFromFilesystem(VorPlugin& module, const std::string& folder,
                                                       FileSystem* fileSystem)
{
    std::vector<std::string> names;
    if (fileSystem == nullptr || !isSafePiece(folder))
        return names;
    forEachPresetName(*fileSystem, module, folder, [&names](std::string name) { names.push_back(std::move(name)); });
    std::sort(names.begin(), names.end());
    return names;
}

void enumeratePanelPresets(VorPlugin& module, const std::function<void(const std::string&)>& callback)
{
    const VorProject* project = module.getProject();
    // Without a project or an expansion the file system stays null, and the function returns
    // without calling back.
    VorExpansion* expansion = project != nullptr && project->getNumExpansions() > 0 ? project->getExpansion(0) : nullptr;
    const std::shared_ptr<FileSystem> fileSystem = expansion != nullptr ? expansion->getFileSystem() : nullptr;
    const std::string folder = module.getPanelPresetsSubfolder();
    if (!fileSystem || !callback || !isSafePiece(folder))
        return;
    forEachPresetName(*fileSystem, module, folder, [&callback](const std::string& name) { callback(name); });
}

bool setPanelPresetFromFilesystem(VorPlugin& module, const std::string& name, FileSystem* fileSystem)
{
    // Asked once, so that the call before and the call after come as a pair.
    const bool notify = wantsNotifications(module);
    if (notify)
        notifyPanelScripts(module, kBeforeChangeCall);

    // Read after the first script call, so a subfolder changed by that script counts. The same
    // copy builds the path and is reported as applied.
    const std::string subfolder = module.getPanelPresetsSubfolder();
    const std::string path = presetFilePath(module, subfolder, name);
    // A null file system or a refused path gives an empty text, which still goes through the steps
    // below.
    const std::string text = fileSystem != nullptr && !path.empty() ? fileSystem->readFile(path) : std::string();
    bool applied = false;
    {
        // The file has been read by now, so processing is not held up by the disk. The scope ends
        // before the second script call.
        ScopedProcessingSuspension suspension(module.getOwnerInstrument());
        applied = module.setProgramState(text);
        module.panelPresetsSubfolderApplied(subfolder);
    }

    if (notify)
        notifyPanelScripts(module, kAfterChangeCall);
    // Runs whether or not a state was applied.
    module.programApplied();
    return applied;
}

bool saveUserPanelPreset(VorPlugin& module, const std::string& folder, FileSystem* fileSystem)
{
    if (fileSystem == nullptr)
        return false;
    const std::string path = presetFilePath(module, folder, module.getProgramName());
    if (path.empty())
        return false;
    picojson::value object(picojson::object {});
    module.getProgramState(object, false);
    // The path begins with the root folder and its slash, so rfind finds one; the part before the
    // last slash is the directory.
    fileSystem->createDirectories(path.substr(0, path.rfind('/')));
    return fileSystem->saveFile(path, Vudarar::StateJsonWriter::toText(object), true);
}

std::string quoteForScript(const std::string& text)
{
    std::string quoted = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as below 0x20 where char is
        // signed.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\u%04x", c);
            quoted += escape;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80
                   && (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            // Line and paragraph separators end a string literal in ECMAScript 5.
            quoted += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            // With the loop's own increment this passes all three bytes of the separator.
            i += 2;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    quoted += '"';
    return quoted;
}

} // namespace VorPanelPresets
