#pragma once
// What a project needs from the engine that owns it: the plug-in description, the
// configuration, the data folder, the UI-thread queue and the script request. UI thread.

#include "framework/events/AsyncRunnableQueue.h"
#include "framework/events/PicoEvents.h"

#include <string>

namespace Vudarar {
class Configuration;
class PluginDescription;
} // namespace Vudarar

class VorProjectOwner {
public:
    virtual ~VorProjectOwner() = default;

    // Null when the engine has no description (yet).
    virtual Vudarar::PluginDescription* getPluginDescription() = 0;
    // The "config.json" of the data folder; may be null.
    virtual Vudarar::Configuration* getConfiguration() = 0;
    // The engine's data folder.
    virtual std::string getDataFolder() = 0;
    // Runnables posted here run on the UI thread; may be null.
    virtual Vudarar::HostRunnableQueue* getRunnableQueue() = 0;
    // Subscribers evaluate the text as a script and replace it with the result; may be null.
    virtual picoevents::Event<std::string&>* getScriptEvaluationRequest() = 0;

    // The data folder for an empty path; an absolute path unchanged; otherwise the
    // path below the data folder.
    std::string getPathInDataFolder(const std::string& path) { return pathInFolder(getDataFolder(), path); }

    static std::string pathInFolder(const std::string& folder, const std::string& path)
    {
        if (path.empty())
            return folder;
        if (path.front() == '/')
            return path;
        if (!folder.empty() && folder.back() == '/')
            return folder + path;
        return folder + "/" + path;
    }
};
