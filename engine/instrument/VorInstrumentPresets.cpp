// The instrument's preset entry points: presets of an expansion by name, content references,
// quick slots, and settings copied from another instrument. UI thread.

#include "engine/content/VorExpansion.h"
#include "engine/content/VorProject.h"
#include "engine/instrument/VorInstrument.h"
#include "engine/model/ScopedFlag.h"
#include "framework/platform/AlertService.h"
#include "framework/state/Configuration.h"
#include "framework/plugin/PluginDescription.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace {

constexpr const char* kUnsafeFileNameCharacters = "/\\:*?\"<>";
constexpr const char* kParentFolder = "..";
constexpr const char* kVorInstrumentPresetsInternalPresetPathKey = "internalPresetPath";
constexpr char kExpansionPrefixOpen = '<';
constexpr const char* kExpansionPrefixClose = ">:";
constexpr std::size_t kExpansionIdLength = 4;
constexpr const char* kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kBase64Padding = '=';
constexpr int kBase64GroupBits = 24;
constexpr int kBase64DigitBits = 6;
constexpr unsigned kBase64DigitMask = 0x3F;
constexpr unsigned kByteMask = 0xFF;

std::string encodeBase64(const std::string& bytes)
{
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t available = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k)
            group = (group << 8) | (k < available ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k) {
            const int shift = kBase64GroupBits - kBase64DigitBits * static_cast<int>(k + 1);
            text.push_back(k <= available ? kBase64Alphabet[(group >> shift) & kBase64DigitMask] : kBase64Padding);
        }
    }
    return text;
}

// False for text that is not padded base64.
bool decodeBase64(const std::string& text, std::string& bytes)
{
    if (text.size() % 4 != 0)
        return false;
    bytes.clear();
    std::uint32_t group = 0;
    int bits = 0;
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == kBase64Padding) {
            if (i + 2 < text.size())
                return false;
            ++padding;
            continue;
        }
        const char* found = c != 0 ? std::strchr(kBase64Alphabet, c) : nullptr;
        if (found == nullptr || padding != 0)
            return false;
        group = (group << kBase64DigitBits) | static_cast<std::uint32_t>(found - kBase64Alphabet);
        bits += kBase64DigitBits;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>((group >> bits) & kByteMask));
        }
    }
    return true;
}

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
    ScopedFlag loading(loadingPresetFile);
    presetLoadError.clear();
    std::string text;
    if (quickSlot) {
        Vudarar::Configuration* configuration = getConfiguration();
        if (configuration != nullptr) {
            text = configuration->getString(name + kQuickSlotStateSuffix, std::string());
            // Compressed slots are stored as base64 text behind a marker.
            const std::size_t markerLength = std::strlen(kQuickSlotCompressedMarker);
            if (text.compare(0, markerLength, kQuickSlotCompressedMarker) == 0) {
                std::string bytes;
                if (!decodeBase64(text.substr(markerLength), bytes))
                    bytes.clear();
                text = std::move(bytes);
            }
            std::string program = getProgramName();
            sanitizeFileName(program);
            currentPresetName = program + kPresetExtension;
        }
    } else {
        std::string relative = name;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        // Names come from scripts and content: nothing outside the presets folder is read.
        if (!isSafePresetName(relative)) {
            presetLoadError = kPresetUnsafeNameError;
            return 0;
        }
        if (expansion != nullptr)
            text = expansion->readFile(kPresetsFolder + relative);
        currentPresetName = name;
    }
    currentPresetExpansion = expansion;
    if (text.empty()) {
        presetLoadError = quickSlot ? kQuickSlotEmptyError : kPresetMissingError;
        return 0;
    }
    stateRefusal.clear();
    if (Vudarar::InternalPlugin::setState(text))
        return 1;
    presetLoadError = stateRefusal.empty() ? std::string(kStateUnreadableError) : stateRefusal;
    return -1;
}

bool VorInstrument::restoreHostState(const std::string& text)
{
    stateRefusal.clear();
    bool restored = false;
    {
        ScopedFlag restoring(restoringHostState);
        restored = Vudarar::InternalPlugin::setState(text);
    }
    if (restored)
        return true;
    Vudarar::AlertRequest alert;
    alert.title = kHostStateRefusedTitle;
    alert.message = kHostStateRefusedPrefix + (stateRefusal.empty() ? std::string(kStateUnreadableError) : stateRefusal)
                    + kHostStateRefusedSuffix;
    alert.kind = Vudarar::AlertKind::Caution;
    Vudarar::AlertService::get()->show(alert);
    return false;
}

void VorInstrument::jonParseError(const std::string& message)
{
    std::string detail = message.substr(0, kMaxErrorDetailLength);
    for (char& c : detail)
        if (!std::isprint(static_cast<unsigned char>(c)))
            c = kUnprintableReplacement;
    stateRefusal = kStateNotJsonPrefix + detail + kStateNotJsonSuffix;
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
    object.get<picojson::object>()[kVorInstrumentPresetsInternalPresetPathKey] = picojson::value(internalPresetPath);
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

bool VorInstrument::saveQuickSlot(const std::string& name)
{
    Vudarar::Configuration* configuration = getConfiguration();
    if (configuration == nullptr)
        return false;
    const Vudarar::PluginDescription* description = project != nullptr ? project->getPluginDescription() : nullptr;
    const bool compressed = description != nullptr && description->useCompression();
    layers->notifyPlugins(kPresetSaveNotification);
    configuration->setString(name, getProgramName());
    // Configuration files are JSON text: compressed bytes go in as base64 behind a marker.
    configuration->setString(name + kQuickSlotStateSuffix,
                             compressed ? kQuickSlotCompressedMarker + encodeBase64(getStateAsString(true))
                                        : getStateAsString(false));
    configuration->save();
    return true;
}

void VorInstrument::loadInitialPreset()
{
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset { loadingInitialPreset };
    loadingInitialPreset = project != nullptr && project->ignoreSampleLoadsWhenLoadingTemplatePreset;
    VorExpansion* first = project != nullptr && project->getNumExpansions() > 0 ? project->getExpansion(0) : nullptr;
    if (first == nullptr)
        return;
    const Vudarar::PluginDescription* description = project->getPluginDescription();
    std::string name = description != nullptr ? description->getInitialPreset() : std::string();
    if (name.empty() && !first->getPresets().empty())
        name = first->getPresets().front();
    if (!name.empty() && engineEvents != nullptr)
        engineEvents->loadUserPresetRequested.fire(first, name);
    notifyInstrumentUpdated(false);
}
