#pragma once
// The product's engine class: the description and parameter holders are built first,
// then the engine facade over them. Built, opened and destroyed on the UI thread.

#include "engine/host/EngineVst.h"
#include "shell/product/ProductHolders.h"

#include <string>

namespace Vor {

class EngineVstWrapper : public EngineDescriptionHolder, public ParametersHolder, public ::EngineVst {
public:
    EngineVstWrapper(audioMasterCallback hostCallback, const std::string& dataFolder, const std::string& dataFileName);
    ~EngineVstWrapper() override;

    // The data folder it was built with, with one trailing "/".
    std::string getDataFolder() override;
    // The data file inside the data folder.
    std::string getDataFilePath() override;
};

} // namespace Vor
