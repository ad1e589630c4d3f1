#pragma once
// One content package (main content, user folder or content pack): its identity,
// file system and sorted preset, multisample and sample lists. Made and owned by
// the project on the UI thread; the sampler's loader thread only takes the file system.

#include "framework/events/IAbstractTextDataSource.h"
#include "framework/state/Serializable.h"

#include <picojson.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class FileSystem;
class VorProject;
class VorProjectOwner;

class VorExpansion {
public:
    static constexpr const char* kUserExpansionId = "HOME";
    static constexpr const char* kUserContentName = "User Content";
    static constexpr const char* kDefaultName = "Factory";
    static constexpr const char* kContentDescriptionFile = "contentDescription.json";
    static constexpr const char* kPanelVersionsFile = "panelVersions.json";
    static constexpr const char* kPresetsFolder = "presets";
    static constexpr const char* kMultisamplesFolder = "multisamples";
    static constexpr const char* kSamplesFolder = "samples";
    static constexpr const char* kPresetExtension = "mvcp";
    static constexpr const char* kMultisampleExtension = "mvcm";
    static constexpr const char* kSampleExtension = "mvcs";
    static constexpr const char* kSamplePathPrefix = "samples/";
    static constexpr const char* kOverwriteTitle = "Warning";
    static constexpr const char* kOverwriteQuestion = " already exists. Overwrite it ?";
    static constexpr const char* kWriteFailureTitle = "Mervic Engine";
    static constexpr int kOverwriteAlertLevel = 1;

    // Whether this engine can play content that needs the given panel versions
    // (module tag -> lowest panel version). The module registry installs the real verdict.
    using PanelVersionsVerdict = std::function<bool(const picojson::object& panelVersions)>;
    // Panel versions of a module registry, by tag.
    using PanelVersionTable = std::map<std::string, std::int64_t>;

    // Identity of the content, read from "contentDescription.json" (and "panelVersions.json").
    class ContentDescription : public Vudarar::Serializable {
    public:
        std::string expansionID;
        std::string name;
        std::string vendor;
        std::string vstid;
        std::uint32_t masterKey = 0;
        bool isPlayable = true;
        bool hidden = false;

        // Writes name, vendor, vstid, expansionID, hidden and masterKey.
        void getState(picojson::value& out) override;
        // Reads a content description, or only the verdict of a panel-version document. Always true.
        bool setState(const picojson::value& in) override;
        using Vudarar::Serializable::setState;

        // UI thread. An empty function restores the default (a registry without modules).
        static void installPanelVersionsVerdict(PanelVersionsVerdict verdict);
        // The verdict rule against one table: every member must name a known tag
        // and hold an integer no greater than the table's version.
        static bool arePanelVersionsSupported(const PanelVersionTable& table, const picojson::object& panelVersions);
    };

    // List data source over one of the expansion's lists; the list is scanned the
    // first time it is asked for. UI thread only.
    class IProjectDataSource : public Vudarar::IAbstractTextDataSource {
    public:
        explicit IProjectDataSource(VorExpansion& owner) : expansion(owner) {}

    protected:
        VorExpansion& expansion;
    };

    class SamplesDataSource : public IProjectDataSource {
    public:
        using IProjectDataSource::IProjectDataSource;
        int getNumItems() override;
        const std::string& getItemText(std::size_t index) override;
    };

    class MultiSamplesDataSource : public IProjectDataSource {
    public:
        using IProjectDataSource::IProjectDataSource;
        int getNumItems() override;
        const std::string& getItemText(std::size_t index) override;
    };

    // Opens `path` as a content file system and reads the descriptions. `project`
    // may be null (no user folder, no owner).
    VorExpansion(VorProject* project, const std::string& path);
    ~VorExpansion();
    VorExpansion(const VorExpansion&) = delete;
    VorExpansion& operator=(const VorExpansion&) = delete;

    // Reopens the file system and refills the chosen lists.
    void scanContent(bool presets, bool multisamples, bool samples);

    // Scanned first when never scanned.
    const std::vector<std::string>& getMultisamples();
    const std::vector<std::string>& getSamples();
    const std::vector<std::string>& getPresets() const { return presetList; }
    bool areMultisamplesScanned() const { return multisamplesScanned; }
    bool areSamplesScanned() const { return samplesScanned; }

    // Writes "presets/<name>.mvcp" (name may hold subfolders), rescans the presets
    // and tells the project. False when cancelled or not written (the user is told).
    bool savePreset(const std::string& name, const std::string& content, bool askBeforeOverwrite);
    // A file at the root unchanged; any other name under "samples/".
    std::string resolveSamplePath(const std::string& path) const;
    // The whole file, inflated when it is zlib data; "" when missing.
    std::string readFile(const std::string& path) const;
    // Hands the file's text to the script-evaluation subscribers, in order.
    void importFile(const std::string& path);

    const ContentDescription& getDescription() const { return description; }
    const std::string& getExpansionId() const { return description.expansionID; }
    const std::string& getName() const { return description.name; }
    bool isPlayable() const { return description.isPlayable; }
    bool isHidden() const { return description.hidden; }
    const std::string& getContentPath() const { return contentPath; }
    VorProject* getProject() const { return project; }
    // The current file system, or null. A holder keeps it alive across rescans. Any thread.
    std::shared_ptr<FileSystem> getFileSystem() const;
    SamplesDataSource& getSamplesDataSource() { return *samplesDataSource; }
    MultiSamplesDataSource& getMultiSamplesDataSource() { return *multiSamplesDataSource; }

private:
    VorProjectOwner* getOwner() const;
    void readDescriptions(const FileSystem* fileSystem);
    void notifyListChanged(IProjectDataSource& source, int numItems);
    void reportWriteFailure(const std::string& path) const;

    ContentDescription description;
    std::string contentPath;
    VorProject* project;
    // Swapped with atomic loads and stores: the loader thread reads it during a rescan.
    std::shared_ptr<FileSystem> fileSystem;
    std::unique_ptr<SamplesDataSource> samplesDataSource;
    std::unique_ptr<MultiSamplesDataSource> multiSamplesDataSource;
    std::vector<std::string> presetList;
    std::vector<std::string> multisampleList;
    std::vector<std::string> sampleList;
    bool multisamplesScanned = false;
    bool samplesScanned = false;
};
