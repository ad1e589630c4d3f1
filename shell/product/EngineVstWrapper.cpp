/*
 * Joins the two holders and the engine facade into one object, counts it while it lives and
 * answers the data paths from the description holder.
 */
#include "shell/product/EngineVstWrapper.h"

#include "shell/product/ProductLifecycle.h"
#include "shell/product/ProductPaths.h"

namespace Vor {

// Bases are built in the class's declaration order and destroyed in reverse, so both pointers
// refer to finished objects that outlive the facade.
EngineVstWrapper::EngineVstWrapper(audioMasterCallback hostCallback, const std::string& folder,
                                   const std::string& fileName)
    : EngineDescriptionHolder(folder, fileName), ParametersHolder(folder, fileName),
      ::EngineVst(hostCallback, &(EngineDescriptionHolder::description), &(ParametersHolder::parameters))
{
    ProductLifecycle::engineBuilt();
}

EngineVstWrapper::~EngineVstWrapper() { ProductLifecycle::engineDestroyed(); }

std::string EngineVstWrapper::getDataFolder() { return folderWithSeparator(EngineDescriptionHolder::dataFolder); }

std::string EngineVstWrapper::getDataFilePath() { return getPathInDataFolder(EngineDescriptionHolder::dataFileName); }

} // namespace Vor
