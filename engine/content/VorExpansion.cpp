#include "engine/content/VorExpansion.h"

#include "engine/content/FileSystem.h"
#include "engine/content/VorProject.h"
#include "engine/content/VorProjectOwner.h"
#include "framework/state/JsonHelpers.h"
#include "framework/platform/PlatformUtilities.h"
#include "framework/plugin/PluginDescription.h"
#include "framework/platform/ServiceSlot.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

constexpr const char* kEmptyDocument = "{}";
constexpr const char* kWriteFailureFormat = "Unable to write %s!\n";
constexpr const char* kPanelVersionsKey = "panelVersions";
constexpr const char* kNameKey = "name";
constexpr const char* kVendorKey = "vendor";
constexpr const char* kVstidKey = "vstid";
constexpr const char* kExpansionIdKey = "expansionID";
constexpr const char* kMasterKeyKey = "masterKey";
constexpr const char* kHiddenKey = "hidden";

using Verdict = VorExpansion::PanelVersionsVerdict;

Vudarar::ServiceSlot<Verdict>& verdictSlot()
{
    static Vudarar::ServiceSlot<Verdict> slot(std::make_shared<Verdict>([](const picojson::object& versions) {
        return VorExpansion::ContentDescription::arePanelVersionsSupported({}, versions);
    }));
    return slot;
}

std::string stringOr(const picojson::value& in, const char* key, const std::string& fallback)
{
    return Vudarar::jsonHasString(in, key) ? Vudarar::jsonMember(in, key)->get<std::string>() : fallback;
}

int listSize(const std::vector<std::string>& list)
{
    return static_cast<int>(std::min<std::size_t>(list.size(), INT_MAX));
}

} // namespace

// ---- Content description

void VorExpansion::ContentDescription::installPanelVersionsVerdict(PanelVersionsVerdict verdict)
{
    verdictSlot().install(verdict ? std::make_shared<Verdict>(std::move(verdict)) : nullptr);
}

bool VorExpansion::ContentDescription::arePanelVersionsSupported(const PanelVersionTable& table,
                                                                 const picojson::object& panelVersions)
{
    for (const auto& [tag, version] : panelVersions) {
        const auto known = table.find(tag);
        if (known == table.end() || !version.is<std::int64_t>() || version.get<std::int64_t>() > known->second)
            return false;
    }
    return true;
}

void VorExpansion::ContentDescription::getState(picojson::value& out)
{
    picojson::object state;
    state[kNameKey] = picojson::value(name);
    state[kVendorKey] = picojson::value(vendor);
    state[kVstidKey] = picojson::value(vstid);
    state[kExpansionIdKey] = picojson::value(expansionID);
    state[kHiddenKey] = picojson::value(hidden);
    state[kMasterKeyKey] = picojson::value(static_cast<std::int64_t>(masterKey));
    out = picojson::value(std::move(state));
}

bool VorExpansion::ContentDescription::setState(const picojson::value& in)
{
    if (Vudarar::jsonHasObject(in, kPanelVersionsKey)) {
        const auto verdict = verdictSlot().get();
        isPlayable = (*verdict)(Vudarar::jsonMember(in, kPanelVersionsKey)->get<picojson::object>());
        return true;
    }
    name = stringOr(in, kNameKey, kDefaultName);
    vendor = stringOr(in, kVendorKey, std::string());
    vstid = stringOr(in, kVstidKey, std::string());
    expansionID = stringOr(in, kExpansionIdKey, vstid);
    masterKey = Vudarar::jsonHasInt64(in, kMasterKeyKey)
        ? static_cast<std::uint32_t>(static_cast<std::uint64_t>(Vudarar::jsonMember(in, kMasterKeyKey)->get<std::int64_t>()))
        : 0u;
    const auto* hiddenValue = Vudarar::jsonMember(in, kHiddenKey);
    hidden = hiddenValue != nullptr && hiddenValue->is<bool>() && hiddenValue->get<bool>();
    return true;
}

// ---- Data sources

int VorExpansion::SamplesDataSource::getNumItems()
{
    return listSize(expansion.getSamples());
}

const std::string& VorExpansion::SamplesDataSource::getItemText(std::size_t index)
{
    return expansion.getSamples().at(index);
}

int VorExpansion::MultiSamplesDataSource::getNumItems()
{
    return listSize(expansion.getMultisamples());
}

const std::string& VorExpansion::MultiSamplesDataSource::getItemText(std::size_t index)
{
    return expansion.getMultisamples().at(index);
}

// ---- Expansion

VorExpansion::VorExpansion(VorProject* owningProject, const std::string& path)
    : contentPath(path),
      project(owningProject),
      samplesDataSource(std::make_unique<SamplesDataSource>(*this)),
      multiSamplesDataSource(std::make_unique<MultiSamplesDataSource>(*this))
{
    scanContent(true, false, false);

    if (project != nullptr && contentPath == project->getUserPath()) {
        const auto* plugin = project->getPluginDescription();
        description.vendor = plugin != nullptr ? plugin->getVendorName() : std::string();
        description.name = kUserContentName;
        description.vstid = plugin != nullptr ? plugin->getVstId() : std::string();
        description.expansionID = kUserExpansionId;
        return;
    }
    readDescriptions(getFileSystem().get());
}

VorExpansion::~VorExpansion() = default;

void VorExpansion::readDescriptions(const FileSystem* fs)
{
    std::string text = fs != nullptr ? fs->readFile(kContentDescriptionFile, true) : std::string();
    if (text.empty())
        text = kEmptyDocument;
    description.setState(text);

    if (fs == nullptr)
        return;
    const std::string panelVersions = fs->readFile(kPanelVersionsFile, true);
    if (!panelVersions.empty())
        description.setState(panelVersions);
}

std::shared_ptr<FileSystem> VorExpansion::getFileSystem() const
{
    return std::atomic_load(&fileSystem);
}

VorProjectOwner* VorExpansion::getOwner() const
{
    return project != nullptr ? project->getOwner() : nullptr;
}

void VorExpansion::scanContent(bool presets, bool multisamples, bool samples)
{
    if (presets)
        presetList.clear();
    if (multisamples) {
        multisampleList.clear();
        multisamplesScanned = true;
    }
    if (samples) {
        sampleList.clear();
        samplesScanned = true;
    }

    std::shared_ptr<FileSystem> opened = FileSystem::open(contentPath, true);
    if (!opened && !contentPath.empty() && contentPath.back() != '/')
        opened = FileSystem::open(contentPath + "/", true);
    std::atomic_store(&fileSystem, opened);
    if (!opened)
        return;

    if (multisamples)
        multisampleList = opened->collectFilesOfType(kMultisampleExtension, kMultisamplesFolder, -1);
    if (presets)
        presetList = opened->collectFilesOfType(kPresetExtension, kPresetsFolder, -1);
    if (samples)
        sampleList = opened->collectFilesOfType(kSampleExtension, kSamplesFolder, -1);

    if (samples)
        notifyListChanged(*samplesDataSource, listSize(sampleList));
    if (multisamples)
        notifyListChanged(*multiSamplesDataSource, listSize(multisampleList));
}

void VorExpansion::notifyListChanged(IProjectDataSource& source, int numItems)
{
    auto* owner = getOwner();
    auto* queue = owner != nullptr ? owner->getRunnableQueue() : nullptr;
    if (queue != nullptr)
        queue->postEvent<int>(source.listChangedEvent, numItems);
}

const std::vector<std::string>& VorExpansion::getMultisamples()
{
    if (!multisamplesScanned)
        scanContent(false, true, false);
    return multisampleList;
}

const std::vector<std::string>& VorExpansion::getSamples()
{
    if (!samplesScanned)
        scanContent(false, false, true);
    return sampleList;
}

bool VorExpansion::savePreset(const std::string& name, const std::string& content, bool askBeforeOverwrite)
{
    const std::string path = std::string(kPresetsFolder) + "/" + name + "." + kPresetExtension;
    const auto fs = getFileSystem();
    if (!fs || !FileSystem::isContainedPath(path)) {
        reportWriteFailure(path);
        return false;
    }

    if (askBeforeOverwrite && fs->fileExists(path)
        && Vudarar::displayAlert(kOverwriteTitle, path + kOverwriteQuestion, kOverwriteAlertLevel, true))
        return false;

    std::string cleaned = path;
    FileSystem::normalizePath(cleaned);
    fs->createDirectories(cleaned.substr(0, cleaned.rfind('/')));
    if (!fs->saveFile(path, content, true)) {
        reportWriteFailure(path);
        return false;
    }

    scanContent(true, false, false);
    if (project != nullptr)
        project->notifyContentChanged();
    return true;
}

void VorExpansion::reportWriteFailure(const std::string& path) const
{
    const int length = std::snprintf(nullptr, 0, kWriteFailureFormat, path.c_str());
    std::string message(static_cast<std::size_t>(std::max(length, 0)), '\0');
    std::snprintf(message.data(), message.size() + 1, kWriteFailureFormat, path.c_str());
    Vudarar::displayAlertCString(kWriteFailureTitle, message.c_str(), 0, false);
}

std::string VorExpansion::resolveSamplePath(const std::string& path) const
{
    const auto fs = getFileSystem();
    if (fs && fs->fileExists(path))
        return path;
    return kSamplePathPrefix + path;
}

std::string VorExpansion::readFile(const std::string& path) const
{
    const auto fs = getFileSystem();
    return fs ? fs->readFile(path, true) : std::string();
}

void VorExpansion::importFile(const std::string& path)
{
    std::string text = readFile(path);
    if (text.empty())
        return;
    auto* owner = getOwner();
    auto* request = owner != nullptr ? owner->getScriptEvaluationRequest() : nullptr;
    if (request != nullptr)
        request->fire(text);
}
