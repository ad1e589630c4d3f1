#pragma once
// The content of one engine instance: main content, content packs, the user folder,
// engine settings and tempo-sync divisions. Loaded, rescanned and saved on the UI
// thread; after the load the audio thread reads the settings fields without a lock.

#include "engine/content/ParametersDefinition.h"
#include "engine/content/TempoSyncDivisions.h"
#include "engine/content/VorExpansion.h"
#include "framework/events/PicoEvents.h"

#include <picojson.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class FileSystem;
class VorProjectOwner;

namespace Vudarar {
class Configuration;
class PluginDescription;
} // namespace Vudarar

class VorProject : public picoevents::ScopedCallbacksHolder {
public:
    using ParametersDefinition = VorParametersDefinition;

    // ---- Content names.
    static constexpr const char* kUserExpansionId = VorExpansion::kUserExpansionId;
    static constexpr const char* kContentPackExtension = ".mvcz";
    static constexpr const char* kMainDataFileName = "data.mvcz";
    static constexpr const char* kMissingUserFolderTitle = "Error";
    static constexpr const char* kMissingUserFolderSuffix = " is missing";
    // "<" + four-character id + ">:".
    static constexpr std::size_t kPathPrefixIdLength = 4;
    static constexpr std::size_t kPathPrefixLength = 7;

    // ---- Description keys read by the load and the settings step.
    static constexpr const char* kExtraExpansionFoldersKey = "extraExpansionFolders";
    static constexpr const char* kOverrideSettingsKey = "overrideSettings";
    static constexpr const char* kUpdateServerKey = "updateServer";

    // ---- Engine-settings defaults and accepted ranges.
    static constexpr std::int32_t kDefaultControlRate = 128;
    static constexpr std::int32_t kMinControlRate = 1;
    static constexpr float kDefaultControlRateInverse = 1.0f / 128.0f;
    static constexpr std::int64_t kDefaultMaxPolyphony = 64;
    static constexpr std::int64_t kDefaultMaxLinuxPolyphony = 16;
    static constexpr std::int64_t kDefaultPolyphonyScaling = 4;
    static constexpr std::int64_t kDefaultSilentDelayMs = 0;
    static constexpr std::int64_t kDefaultLoaderQueueSize = 1024;
    static constexpr std::int64_t kDefaultVuMetersFps = 0;
    static constexpr float kDefaultGain = 1.0f;
    static constexpr std::int64_t kMinPolyphony = 1;
    static constexpr std::int64_t kMaxPolyphony = 1024;
    static constexpr std::int64_t kMinPolyphonyScaling = 1;
    static constexpr std::int64_t kMaxPolyphonyScaling = 16;
    static constexpr std::int64_t kMinLoaderQueueSize = 16;
    static constexpr std::int64_t kMaxLoaderQueueSize = 65536;
    static constexpr std::int64_t kMinSilentDelayMs = 0;
    static constexpr std::int64_t kMaxSilentDelayMs = 10000;
    static constexpr std::int64_t kMinVuMetersFps = 1;
    static constexpr std::int64_t kMaxVuMetersFps = 1000;
    static constexpr std::int64_t kMillisecondsPerSecond = 1000;

    // Creates the background sample loading singletons, in order, then starts the
    // loader with the queue size. The sampler installs it; UI thread.
    using BackgroundLoadingHook = std::function<void(std::int64_t queueSize)>;
    // An empty hook restores the default, which does nothing.
    static void installBackgroundLoadingHook(BackgroundLoadingHook hook);

    // The update server used when "config.json" names none (a build setting).
    static const char* defaultUpdateServer();
    // The user folder for a description: its data folder when set; else the
    // override variable; else the machine's data folder / vendor / name.
    static std::string getUserDataFolder(const Vudarar::PluginDescription* description);
    // Joins one path component: "/" between unless present; an absolute component replaces.
    static std::string appendPathComponent(const std::string& path, const std::string& component);

    // `owner` may be null.
    explicit VorProject(VorProjectOwner* owner);
    ~VorProject() override;
    VorProject(const VorProject&) = delete;
    VorProject& operator=(const VorProject&) = delete;

    // Fired when the preset lists may have changed. UI thread.
    picoevents::Event<> contentChanged;

    // ---- Loading.
    // Main content, user folder, packs of the same product, extra folders, then the
    // settings and the divisions. Problems are reported and leave a partial project.
    void loadProject(const std::string& path);
    void loadEngineSettings();

    // ---- Expansions.
    VorExpansion* addExpansion(const std::string& path, const std::string& requiredVstid);
    bool createUserExpansion();
    void addExtraExpansionFolders();
    void clearExpansions();
    int getNumExpansions() const;
    VorExpansion* getExpansion(int index) const;
    VorExpansion* getUserExpansion() const { return userExpansion.get(); }
    std::shared_ptr<FileSystem> getUserFileSystem() const;
    int getNumUserInstruments() const;
    std::string getUserInstrument(int index) const;
    void reloadUserInstruments();

    // ---- Lookups. The path forms remove a "<XXXX>:" prefix from `path`.
    VorExpansion* getExpansionById(const std::string& id) const;
    VorExpansion* findExpansionById(const std::string& id) const;
    VorExpansion* findExpansionContaining(const std::string& path) const;
    VorExpansion* getExpansionFromPath(std::string& path) const;
    VorExpansion* findExpansionFromPath(std::string& path) const;
    VorExpansion* peekExpansionFromPath(const std::string& path) const;
    std::string getExpansionPathPrefix(const VorExpansion* expansion) const;

    // ---- Owner, description, configuration.
    VorProjectOwner* getOwner() const { return owner; }
    Vudarar::PluginDescription* getPluginDescription() const;
    Vudarar::Configuration* getConfiguration() const;
    // The "overrideSettings" member for a module tag, or a null value.
    const picojson::value& getOverrideSettings(const std::string& tag) const;
    std::string getUpdateServer() const;
    const std::string& getContentPath() const { return contentPath; }
    const std::string& getUserPath() const { return userPath; }

    // ---- Notifications.
    void notifyContentChanged();
    void rescanContent();
    void rescanUserContent();

    // ---- Tempo-sync divisions.
    ProjectTempoSyncDivisionsManagers& getTempoSyncDivisions() { return tempoSyncDivisions; }
    const ProjectTempoSyncDivisionsManagers& getTempoSyncDivisions() const { return tempoSyncDivisions; }
    TempoSyncView getTempoSyncView() const
    {
        return TempoSyncView { flipTempoSyncTimes, flipTempoSyncDelays, &tempoSyncDivisions.getLabels() };
    }

    // ---- Engine parameters: loaded once, after the script classes are registered and
    // before the content scripts run. UI thread.
    // Reads "parameters.json" of the main content and sets one script global per id.
    void loadParametersDefinition(duk_context* ctx);
    ParametersDefinition& getParametersDefinition() { return parametersDefinition; }
    const ParametersDefinition& getParametersDefinition() const { return parametersDefinition; }

    // ---- Engine settings: written by loadEngineSettings before the instrument
    // exists, then read by any thread.
    std::int32_t controlRate = kDefaultControlRate;
    float controlRateInverse = kDefaultControlRateInverse;
    float instrumentOutputGain = kDefaultGain;
    float panCenterGainCompensation = kDefaultGain;
    float linearPanCenterGainCompensation = kDefaultGain;
    std::int64_t maxPolyphony = kDefaultMaxPolyphony;
    std::int64_t maxLinuxPolyphony = kDefaultMaxLinuxPolyphony;
    std::int64_t voiceManagerPolyphonyScaling = kDefaultPolyphonyScaling;
    bool flipTempoSyncTimes = false;
    bool flipTempoSyncDelays = false;
    bool savePresetsAsParameters = false;
    bool reloadInitialTemplateWhenReceivingPreset = false;
    bool ignoreSampleLoadsWhenLoadingTemplatePreset = false;
    std::int64_t silentDelayMsAfterPresetChanges = kDefaultSilentDelayMs;
    bool loadSamplesInBackground = false;

private:
    void addContentPacks(const std::string& vstid);
    void loadTempoSyncDivisions();

    std::string contentPath;
    VorProjectOwner* owner;
    std::vector<std::unique_ptr<VorExpansion>> expansions;
    std::unique_ptr<VorExpansion> userExpansion;
    std::string userPath;
    ProjectTempoSyncDivisionsManagers tempoSyncDivisions;
    ParametersDefinition parametersDefinition { this };
};
