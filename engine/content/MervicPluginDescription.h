#pragma once
// The platform's plug-in description, read from "pluginDescription.json" (and its
// ".mac" overlay) in the product's content. Loaded on the host's main thread while
// the engine is built; read-only afterwards.

#include "engine/content/FileSystem.h"
#include "framework/plugin/PluginDescription.h"

#include <string>

class MervicPluginDescription : public Vudarar::JsonPluginDescription {
public:
    MervicPluginDescription();
    // Loads from `dataPath`; a failure leaves every getter at its default.
    explicit MervicPluginDescription(const std::string& dataPath);

    // Shows an alert and answers false when nothing usable is found at `dataPath`.
    bool load(const std::string& dataPath);
    bool loadFromFileSystem(const FileSystem& fileSystem);
};
