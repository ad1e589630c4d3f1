#pragma once
// Test owner of a project and writers of project fixtures: a data folder holding
// the main content ("data.mvcz"), content packs and a user preset folder.

#include "engine/content/VorProject.h"
#include "engine/content/VorProjectOwner.h"
#include "framework/state/Configuration.h"
#include "framework/plugin/PluginDescription.h"
#include "tests/support/ContentFixtures.h"
#include "tests/support/FakeHostQueues.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Felu::Test {

constexpr const char* kTestVstid = "Fel1";
constexpr const char* kTestVendor = "Kelvarn";
constexpr const char* kTestName = "Viruz";

// The engine side of a project: a description from JSON text, an optional
// configuration, a data folder, a runnable queue and the script request.
class ContentProjectOwner : public VorProjectOwner {
public:
    explicit ContentProjectOwner(const std::string& descriptionText, const std::string& dataFolderPath = std::string())
        : description(descriptionText), dataFolder(dataFolderPath)
    {
        description.dataFolder = dataFolderPath;
    }

    Vudarar::PluginDescription* getPluginDescription() override { return &description; }
    Vudarar::Configuration* getConfiguration() override { return configuration.get(); }
    std::string getDataFolder() override { return dataFolder; }
    Vudarar::HostRunnableQueue* getRunnableQueue() override { return &host.getRunnableQueue(); }
    picoevents::Event<std::string&>* getScriptEvaluationRequest() override { return &scriptRequest; }

    // Reads "<folder>/config.json" written by the test.
    void useConfiguration(const std::string& folder)
    {
        configuration = std::make_unique<Vudarar::Configuration>(folder + "/config.json");
    }

    Vudarar::JsonPluginDescription description;
    std::string dataFolder;
    std::unique_ptr<Vudarar::Configuration> configuration;
    FakeHostQueues host;
    picoevents::Event<std::string&> scriptRequest;
};

inline std::string contentDescriptionJson(const std::string& vstid, const std::string& id, const std::string& name)
{
    return "{\"vstid\":\"" + vstid + "\",\"expansionID\":\"" + id + "\",\"name\":\"" + name + "\"}";
}

// A content pack: a container holding its description and the given files.
inline void writePack(const TempDir& dir, const std::string& relative, const std::string& vstid,
                      const std::string& id, std::vector<ContentFile> files = {})
{
    std::filesystem::create_directories((dir / relative).parent_path());
    files.push_back({ "contentDescription.json", contentDescriptionJson(vstid, id, id) });
    ASSERT_TRUE(writeContainer((dir / relative).string(), files)) << relative;
}

inline std::string descriptionText(const std::string& extraMembers = std::string())
{
    std::string text = std::string("{\"vstid\":\"") + kTestVstid + "\",\"vendorName\":\"" + kTestVendor
        + "\",\"name\":\"" + kTestName + "\"";
    if (!extraMembers.empty())
        text += "," + extraMembers;
    return text + "}";
}

} // namespace Felu::Test
