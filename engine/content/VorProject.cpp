#include "engine/content/VorProject.h"

#include "engine/content/FileSystem.h"
#include "engine/content/VorProjectOwner.h"
#include "framework/state/Configuration.h"
#include "framework/platform/DataFolder.h"
#include "framework/state/JsonHelpers.h"
#include "framework/platform/PlatformUtilities.h"
#include "framework/plugin/PluginDescription.h"
#include "framework/platform/ServiceSlot.h"
#include "framework/events/VuMetersUpdater.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#ifndef FELU_UPDATE_SERVER
#error "FELU_UPDATE_SERVER comes from the build (engine/content/CMakeLists.txt)"
#endif

namespace {

constexpr const char* kUpdateServer = FELU_UPDATE_SERVER;

// Keys of the plug-in description read by the settings step.
namespace Key {
constexpr const char* voiceManagerPolyphonyScaling = "voiceManagerPolyphonyScaling";
constexpr const char* maxPolyphony = "maxPolyphony";
constexpr const char* maxLinuxPolyphony = "maxLinuxPolyphony";
constexpr const char* flipTempoSyncTimes = "flipTempoSyncTimes";
constexpr const char* savePresetsAsParameters = "savePresetsAsParameters";
constexpr const char* flipTempoSyncDelays = "flipTempoSyncDelays";
constexpr const char* reloadInitialTemplateWhenReceivingPreset = "reloadInitialTemplateWhenReceivingPreset";
constexpr const char* ignoreSampleLoadsWhenLoadingTemplatePreset = "ignoreSampleLoadsWhenLoadingTemplatePreset";
constexpr const char* silentDelayMsAfterPresetChanges = "silentDelayMsAfterPresetChanges";
constexpr const char* loadSamplesInBackground = "loadSamplesInBackground";
constexpr const char* backgroundSampleLoaderQueueSize = "backgroundSampleLoaderQueueSize";
constexpr const char* instrumentOutputGain = "instrumentOutputGain";
constexpr const char* panCenterGainCompensation = "panCenterGainCompensation";
constexpr const char* linearPanCenterGainCompensation = "linearPanCenterGainCompensation";
constexpr const char* vuMetersFps = "vuMetersFps";
constexpr const char* controlRate = "controlRate";
} // namespace Key

const picojson::value kNullValue;

using LoadingHook = VorProject::BackgroundLoadingHook;

Vudarar::ServiceSlot<LoadingHook>& loadingHookSlot()
{
    static Vudarar::ServiceSlot<LoadingHook> slot(std::make_shared<LoadingHook>([](std::int64_t) {}));
    return slot;
}

// One log line for a setting the engine refuses; the default stays in force.
void reportRefusedSetting(const char* key, std::int64_t value, std::int64_t min, std::int64_t max,
                          std::int64_t kept)
{
    std::fprintf(stderr,
                 "engine settings: \"%s\" %" PRId64 " is outside %" PRId64 "..%" PRId64 "; %" PRId64 " is kept\n",
                 key, value, min, max, kept);
}

// The description's integer under `key` when within min..max; otherwise the default (logged).
std::int64_t boundedSetting(const Vudarar::PluginDescription& description, const char* key, std::int64_t fallback,
                            std::int64_t min, std::int64_t max)
{
    const std::int64_t value = description.getInt(key, fallback);
    if (value >= min && value <= max)
        return value;
    reportRefusedSetting(key, value, min, max, fallback);
    return fallback;
}

std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

} // namespace

// ---- Process-wide seams and helpers

void VorProject::installBackgroundLoadingHook(BackgroundLoadingHook hook)
{
    loadingHookSlot().install(hook ? std::make_shared<LoadingHook>(std::move(hook)) : nullptr);
}

const char* VorProject::defaultUpdateServer()
{
    return kUpdateServer;
}

std::string VorProject::appendPathComponent(const std::string& path, const std::string& component)
{
    if (!component.empty() && component.front() == '/')
        return component;
    if (!path.empty() && path.back() == '/')
        return path + component;
    return path + "/" + component;
}

std::string VorProject::getUserDataFolder(const Vudarar::PluginDescription* description)
{
    if (description != nullptr && !description->dataFolder.empty())
        return description->dataFolder;
    const std::string overridden = environmentValue(Vudarar::DataFolder::kOverrideVariable);
    if (!overridden.empty())
        return overridden;
    const std::string vendor = description != nullptr ? description->getVendorName() : std::string();
    const std::string name = description != nullptr ? description->getName() : std::string();
    return appendPathComponent(appendPathComponent(Vudarar::DataFolder::baseFolder(), vendor), name);
}

// ---- Construction and loading

VorProject::VorProject(VorProjectOwner* projectOwner) : owner(projectOwner) {}

VorProject::~VorProject()
{
    clearExpansions();
}

void VorProject::loadProject(const std::string& path)
{
    clearExpansions();
    contentPath = path;

    if (addExpansion(path, std::string()) == nullptr)
        return;
    if (!createUserExpansion())
        return;

    const auto* description = getPluginDescription();
    const std::string vstid = description != nullptr ? description->getVstId() : std::string();
    if (vstid.empty())
        return;

    addContentPacks(vstid);
    addExtraExpansionFolders();
    userExpansion->scanContent(true, false, false);
    loadEngineSettings();
}

void VorProject::addContentPacks(const std::string& vstid)
{
    const auto userFileSystem = getUserFileSystem();
    if (!userFileSystem)
        return;

    std::vector<std::string> names;
    userFileSystem->enumerate([&names](const std::string& name) { names.push_back(name); }, std::string(), 0);
    // Packs are opened from the folder that was listed.
    const std::string root = userFileSystem->getRootPath();
    for (const auto& name : names) {
        if (std::filesystem::path(name).extension() != kContentPackExtension || name == kMainDataFileName)
            continue;
        addExpansion(appendPathComponent(root, name), vstid);
    }
}

void VorProject::addExtraExpansionFolders()
{
    const auto* description = getPluginDescription();
    if (description == nullptr)
        return;
    const picojson::value& folders = description->getValue(kExtraExpansionFoldersKey);
    if (!folders.is<picojson::array>())
        return;
    for (const auto& folder : folders.get<picojson::array>()) {
        if (folder.is<std::string>())
            addExpansion(contentPath + "/" + folder.get<std::string>(), description->getVstId());
    }
}

VorExpansion* VorProject::addExpansion(const std::string& path, const std::string& requiredVstid)
{
    auto expansion = std::make_unique<VorExpansion>(this, path);
    if (!requiredVstid.empty() && (!expansion->getFileSystem() || expansion->getDescription().vstid != requiredVstid))
        return nullptr;
    expansions.push_back(std::move(expansion));
    return expansions.back().get();
}

bool VorProject::createUserExpansion()
{
    userPath = getUserDataFolder(getPluginDescription());
    auto created = std::make_unique<VorExpansion>(this, userPath);
    userExpansion.swap(created);
    created.reset();

    if (userExpansion->getFileSystem())
        return true;
    Vudarar::displayAlert(kMissingUserFolderTitle, userPath + kMissingUserFolderSuffix, 0, false);
    return false;
}

void VorProject::clearExpansions()
{
    for (auto& expansion : expansions)
        expansion.reset();
    expansions.clear();
}

int VorProject::getNumExpansions() const
{
    return static_cast<int>(expansions.size());
}

VorExpansion* VorProject::getExpansion(int index) const
{
    if (index < 0 || index >= getNumExpansions())
        return nullptr;
    return expansions[static_cast<std::size_t>(index)].get();
}

std::shared_ptr<FileSystem> VorProject::getUserFileSystem() const
{
    return userExpansion ? userExpansion->getFileSystem() : nullptr;
}

int VorProject::getNumUserInstruments() const
{
    return userExpansion ? static_cast<int>(userExpansion->getPresets().size()) : 0;
}

std::string VorProject::getUserInstrument(int index) const
{
    if (index < 0 || index >= getNumUserInstruments())
        return std::string();
    return userExpansion->getPresets()[static_cast<std::size_t>(index)];
}

void VorProject::reloadUserInstruments()
{
    if (userExpansion)
        userExpansion->scanContent(true, false, false);
    notifyContentChanged();
}

// ---- Lookups

VorExpansion* VorProject::getExpansionById(const std::string& id) const
{
    if (id == kUserExpansionId)
        return userExpansion.get();
    return findExpansionById(id);
}

VorExpansion* VorProject::findExpansionById(const std::string& id) const
{
    for (const auto& expansion : expansions) {
        if (expansion->getExpansionId() == id)
            return expansion.get();
    }
    return nullptr;
}

VorExpansion* VorProject::findExpansionContaining(const std::string& path) const
{
    for (const auto& expansion : expansions) {
        const auto fs = expansion->getFileSystem();
        if (fs && fs->fileExists(path))
            return expansion.get();
    }
    return nullptr;
}

VorExpansion* VorProject::getExpansionFromPath(std::string& path) const
{
    if (path.empty())
        return nullptr;
    if (path.front() == '<') {
        const std::string id = path.substr(1, kPathPrefixIdLength);
        path.erase(0, kPathPrefixLength);
        if (auto* found = getExpansionById(id))
            return found;
    }
    return getExpansion(0);
}

VorExpansion* VorProject::findExpansionFromPath(std::string& path) const
{
    if (path.empty())
        return nullptr;
    if (path.front() != '<')
        return getExpansion(0);
    const std::string id = path.substr(1, kPathPrefixIdLength);
    path.erase(0, kPathPrefixLength);
    return findExpansionById(id);
}

VorExpansion* VorProject::peekExpansionFromPath(const std::string& path) const
{
    std::string copy = path;
    return findExpansionFromPath(copy);
}

std::string VorProject::getExpansionPathPrefix(const VorExpansion* expansion) const
{
    if (expansion == nullptr || expansion == getExpansion(0))
        return std::string();
    return "<" + expansion->getExpansionId() + ">:";
}

// ---- Owner, description, configuration

Vudarar::PluginDescription* VorProject::getPluginDescription() const
{
    return owner != nullptr ? owner->getPluginDescription() : nullptr;
}

Vudarar::Configuration* VorProject::getConfiguration() const
{
    return owner != nullptr ? owner->getConfiguration() : nullptr;
}

const picojson::value& VorProject::getOverrideSettings(const std::string& tag) const
{
    const auto* description = getPluginDescription();
    if (description == nullptr)
        return kNullValue;
    const auto* member = Vudarar::jsonMember(description->getValue(kOverrideSettingsKey), tag);
    return member != nullptr ? *member : kNullValue;
}

std::string VorProject::getUpdateServer() const
{
    const auto* configuration = getConfiguration();
    return configuration != nullptr ? configuration->getString(kUpdateServerKey, kUpdateServer) : kUpdateServer;
}

// ---- Notifications

void VorProject::notifyContentChanged()
{
    contentChanged.fire();
}

void VorProject::rescanContent()
{
    if (userExpansion)
        userExpansion->scanContent(true, false, false);
    for (auto& expansion : expansions)
        expansion->scanContent(true, false, false);
    notifyContentChanged();
}

void VorProject::rescanUserContent()
{
    if (userExpansion)
        userExpansion->scanContent(true, false, false);
}

// ---- Engine settings

void VorProject::loadEngineSettings()
{
    if (const auto* description = getPluginDescription()) {
        const std::int32_t rate = description->getControlRate();
        if (rate >= kMinControlRate) {
            controlRate = rate;
            controlRateInverse = 1.0f / static_cast<float>(rate);
        } else {
            reportRefusedSetting(Key::controlRate, rate, kMinControlRate, INT32_MAX, kDefaultControlRate);
            controlRate = kDefaultControlRate;
            controlRateInverse = kDefaultControlRateInverse;
        }
        voiceManagerPolyphonyScaling = boundedSetting(*description, Key::voiceManagerPolyphonyScaling,
                                                      kDefaultPolyphonyScaling, kMinPolyphonyScaling,
                                                      kMaxPolyphonyScaling);
        maxPolyphony = boundedSetting(*description, Key::maxPolyphony, kDefaultMaxPolyphony, kMinPolyphony, kMaxPolyphony);
        maxLinuxPolyphony = boundedSetting(*description, Key::maxLinuxPolyphony, kDefaultMaxLinuxPolyphony,
                                           kMinPolyphony, kMaxPolyphony);
        flipTempoSyncTimes = description->getBool(Key::flipTempoSyncTimes, false);
        savePresetsAsParameters = description->getBool(Key::savePresetsAsParameters, false);
        flipTempoSyncDelays = description->getBool(Key::flipTempoSyncDelays, false);
        reloadInitialTemplateWhenReceivingPreset = description->getBool(Key::reloadInitialTemplateWhenReceivingPreset, false);
        ignoreSampleLoadsWhenLoadingTemplatePreset =
            description->getBool(Key::ignoreSampleLoadsWhenLoadingTemplatePreset, false);
        silentDelayMsAfterPresetChanges = boundedSetting(*description, Key::silentDelayMsAfterPresetChanges,
                                                         kDefaultSilentDelayMs, kMinSilentDelayMs, kMaxSilentDelayMs);
        loadSamplesInBackground = description->getBool(Key::loadSamplesInBackground, false);
        if (loadSamplesInBackground) {
            const std::int64_t queueSize = boundedSetting(*description, Key::backgroundSampleLoaderQueueSize,
                                                          kDefaultLoaderQueueSize, kMinLoaderQueueSize,
                                                          kMaxLoaderQueueSize);
            (*loadingHookSlot().get())(queueSize);
        }
        instrumentOutputGain = description->getFloat(Key::instrumentOutputGain, kDefaultGain);
        panCenterGainCompensation = description->getFloat(Key::panCenterGainCompensation, kDefaultGain);
        linearPanCenterGainCompensation = description->getFloat(Key::linearPanCenterGainCompensation, kDefaultGain);

        const std::int64_t fps = description->getInt(Key::vuMetersFps, kDefaultVuMetersFps);
        if (fps != kDefaultVuMetersFps) {
            if (fps >= kMinVuMetersFps && fps <= kMaxVuMetersFps)
                Vudarar::VuMetersUpdater::getInstance()->setFramesPerSecond(static_cast<int>(fps));
            else
                reportRefusedSetting(Key::vuMetersFps, fps, kMinVuMetersFps, kMaxVuMetersFps, kDefaultVuMetersFps);
        }
    }
    loadTempoSyncDivisions();
}

void VorProject::loadTempoSyncDivisions()
{
    const auto* main = getExpansion(0);
    const auto fs = main != nullptr ? main->getFileSystem() : nullptr;
    std::string text = fs ? fs->readFile(ProjectTempoSyncDivisionsManagers::kFileName, true) : std::string();
    if (text.empty())
        text = std::string(ProjectTempoSyncDivisionsManagers::defaultDivisionsText());
    tempoSyncDivisions.setState(text);
}

void VorProject::loadParametersDefinition(duk_context* ctx)
{
    const auto* main = getExpansion(0);
    if (main == nullptr || !main->getFileSystem())
        return;
    parametersDefinition.loadFromText(main->readFile(ParametersDefinition::kFileName));
    parametersDefinition.defineScriptGlobals(ctx);
}
