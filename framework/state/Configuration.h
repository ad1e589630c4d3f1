#pragma once
// Machine-wide settings: one "config.json" per folder, bound to a JSON object and
// handed out once per file by a process-wide registry. UI thread only.

#include "framework/state/JsonObject.h"
#include "framework/events/Registry.h"
#include "framework/state/Serializable.h"

#include <map>
#include <string>

namespace Vudarar {

class Configuration : public JsonObject, public Serializable {
public:
    static constexpr const char* kAlertTitle = "Mervic Engine";
    // An unreadable file is moved aside under its name plus this suffix before it is replaced.
    static constexpr const char* kUnreadableSuffix = ".bad";

    // Reads the file at `path`. A file that exists but cannot be read or parsed is
    // remembered, so the first save keeps it aside instead of overwriting it.
    explicit Configuration(const std::string& path);
    // Saves; an error on the way is reported through the alert service.
    ~Configuration() override;
    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;

    const std::string& getPath() const { return path; }
    bool hasUnreadableFile() const { return unreadableFile; }

    // Writes the document to its file. On failure one alert is shown and the
    // document stays in memory.
    bool save();

    void getState(picojson::value& value) override;
    // Replaces the whole document; a value that is not an object is refused.
    bool setState(const picojson::value& value) override;
    using Serializable::setState;
    bool loadFromFile(const std::string& file) override;
    using JsonObject::saveToFile;
    using Serializable::saveToFile;

private:
    bool moveUnreadableFileAside();

    std::string path;
    bool unreadableFile = false;
};

// One configuration per file for the whole process; a singleton through
// Executionner. Destroying it saves and deletes every configuration.
class ConfigurationRegistry
    : public Registry<Configuration*, std::string, std::map<std::string, Configuration*>, DummyMutex> {
public:
    static constexpr const char* kFileName = "config.json";
    static constexpr const char* kEmptyDocument = "{}";

    ConfigurationRegistry() = default;
    ~ConfigurationRegistry() override;

    // The configuration of "<folder>/config.json", created (file included) on first
    // use. Null when the folder is empty or anything fails; nothing is registered then.
    static Configuration* getConfiguration(const std::string& folder);
    static std::string configurationPath(const std::string& folder);
};

} // namespace Vudarar
