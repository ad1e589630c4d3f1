#pragma once
// The two objects the engine facade is given, each held by a base of the product's
// engine class that is built before the facade: the plug-in description and the
// parameter list. Built and destroyed on the UI thread; read-only in between.

#include "engine/content/MervicPluginDescription.h"
#include "shell/product/EngineParameters.h"

#include <string>

namespace Vor {

class EngineDescriptionHolder {
public:
    EngineDescriptionHolder(const std::string& dataFolder, const std::string& dataFileName);
    virtual ~EngineDescriptionHolder();

    EngineDescriptionHolder(const EngineDescriptionHolder&) = delete;
    EngineDescriptionHolder& operator=(const EngineDescriptionHolder&) = delete;

protected:
    MervicPluginDescription description;
    std::string dataFileName;
    std::string dataFolder;
};

class ParametersHolder {
public:
    ParametersHolder(const std::string& dataFolder, const std::string& dataFileName);
    virtual ~ParametersHolder();

    ParametersHolder(const ParametersHolder&) = delete;
    ParametersHolder& operator=(const ParametersHolder&) = delete;

protected:
    EngineParameters parameters;
};

} // namespace Vor
