// The instrument's preset entry points: presets of an expansion by name, content references,
// quick slots, and settings copied from another instrument. UI thread.

#include "engine/content/VorExpansion.h"
#include "engine/content/VorProject.h"
#include "engine/instrument/VorInstrument.h"
#include "framework/core/Configuration.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kUnsafeFileNameCharacters = "/\\:*?\"<>";
constexpr const char* kParentFolder = "..";
constexpr const char* kInternalPresetPathKey = "internalPresetPath";
constexpr char kExpansionPrefixOpen = '<';
constexpr const char* kExpansionPrefixClose = ">:";
constexpr std::size_t kExpansionIdLength = 4;

} // namespace

void VorInstrument::sanitizeFileName(std::string& text)
{
    text.erase(std::remove_if(text.begin(), text.end(),
                              [](char c) { return c != 0 && std::strchr(kUnsafeFileNameCharacters, c) != nullptr; }),
               text.end());
}

bool VorInstrument::isSafePresetName(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos)
        return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, kParentFolder) == 0 && end - start == std::strlen(kParentFolder))
            return false;
        start = end + 1;
    }
    return true;
}

int VorInstrument::loadPreset(const std::string& name, VorExpansion* expansion, bool quickSlot)
{
    std::string text;
    if (quickSlot) {
        Vudarar::Configuration* configuration = getConfiguration();
        if (configuration != nullptr) {
            text = configuration->getString(name + kQuickSlotStateSuffix, std::string());
            std::string program = getProgramName();
            sanitizeFileName(program);
            currentPresetName = program + kPresetExtension;
        }
    } else {
        std::string relative = name;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        // Names come from scripts and content: nothing outside the presets folder is read.
        if (!isSafePresetName(relative))
            return 0;
        if (expansion != nullptr)
            text = expansion->readFile(kPresetsFolder + relative);
        currentPresetName = name;
    }
    currentPresetExpansion = expansion;
    if (text.empty())
        return 0;
    return Vudarar::InternalPlugin::setState(text) ? 1 : -1;
}

bool VorInstrument::loadInternalPresetByPath(const std::string& path)
{
    if (project == nullptr || path.empty() || project->getNumExpansions() == 0)
        return false;
    std::string relative = path;
    VorExpansion* expansion = nullptr;
    if (relative.front() == kExpansionPrefixOpen) {
        if (relative.size() < kExpansionPrefixLength ||
            relative.compare(1 + kExpansionIdLength, 2, kExpansionPrefixClose) != 0)
            return false;
        expansion = project->getExpansionById(relative.substr(1, kExpansionIdLength));
        relative.erase(0, kExpansionPrefixLength);
    }
    if (expansion == nullptr)
        expansion = project->getExpansion(0);
    if (expansion == nullptr)
        return false;
    const bool wasLoadingReference = loadingReference;
    loadingReference = true;
    const int result = loadPreset(relative, expansion, false);
    loadingReference = wasLoadingReference;
    if (result <= 0)
        return false;
    internalPresetPath = path;
    return true;
}

void VorInstrument::getStateAsPresetReference(picojson::value& object)
{
    if (internalPresetPath.empty()) {
        getState(object);
        return;
    }
    if (!object.is<picojson::object>())
        object = picojson::value(picojson::object());
    object.get<picojson::object>()[kInternalPresetPathKey] = picojson::value(internalPresetPath);
}

bool VorInstrument::copySettingsFrom(const std::vector<std::string>& uids, VorInstrument* other)
{
    if (other == nullptr)
        return true;
    ScopedProcessingSuspension suspension(this);
    for (const std::string& uid : uids) {
        const auto mine = registry.find(uid);
        const auto theirs = other->registry.find(uid);
        if (!mine || !theirs || *mine == nullptr || *theirs == nullptr)
            continue;
        picojson::value state(picojson::object {});
        (*theirs)->getState(state);
        (*mine)->setState(state);
    }
    return true;
}
