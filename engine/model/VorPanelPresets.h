#pragma once
// Panel presets of a module kind: program states kept as JSON files under
// "panelPresets/<tag>/" of an expansion's file system, listed, loaded around the panel
// scripts' notifications, and saved. UI thread only.

#include <functional>
#include <string>
#include <vector>

class FileSystem;
class VorPlugin;

namespace VorPanelPresets {

constexpr const char* kRootFolder = "panelPresets";
constexpr const char* kExtension = ".json";
constexpr const char* kBeforeChangeCall = "plugin.beforePanelPresetChanged(";
constexpr const char* kAfterChangeCall = "plugin.whenPanelPresetChanged(";
constexpr const char* kCallEnd = ");";

// "panelPresets/<tag>/", the folder every path of the module's presets stays under.
std::string presetsRoot(VorPlugin& module);
// The file of preset `name` under `folder`, normalised; empty when the folder or the name
// is absolute, holds a ".." element or a NUL, or the result leaves presetsRoot. ".json"
// is appended unless the name ends with it.
std::string presetFilePath(VorPlugin& module, const std::string& folder, const std::string& name);

// Names under `folder` (any depth) of files ending exactly in ".json", without it, "\" as
// "/", sorted byte-wise; empty for a null file system, a refused or missing folder.
std::vector<std::string> getPanelPresetsFromFilesystem(VorPlugin& module, const std::string& folder,
                                                       FileSystem* fileSystem);
// The names under the module's own subfolder in the project's first expansion, as listed.
void enumeratePanelPresets(VorPlugin& module, const std::function<void(const std::string&)>& callback);
// Loads `name` under the module's subfolder: notifies the panel scripts before and after
// (when the plug-in description wants it), applies the program state with the instrument's
// processing suspended (a missing or broken file changes nothing), then programApplied.
// Answers whether a state was applied.
bool setPanelPresetFromFilesystem(VorPlugin& module, const std::string& name, FileSystem* fileSystem);
// Writes the module's program state as "<folder>/<program name>.json"; false when refused
// or not written.
bool saveUserPanelPreset(VorPlugin& module, const std::string& folder, FileSystem* fileSystem);

// `text` as a double-quoted script string literal.
std::string quoteForScript(const std::string& text);

} // namespace VorPanelPresets
