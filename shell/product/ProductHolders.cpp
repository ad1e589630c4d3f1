/*
 * Builds the description and the parameter list from the same content path, and records a stage as
 * each holder starts to go.
 */
#include "shell/product/ProductHolders.h"

#include "shell/product/ProductLifecycle.h"
#include "shell/product/ProductPaths.h"

namespace Vor {

// The content path comes from the arguments because description is declared, and so built, before
// the two string members.
EngineDescriptionHolder::EngineDescriptionHolder(const std::string& folder, const std::string& fileName)
    : description(contentPathOf(folder, fileName)), dataFileName(fileName), dataFolder(folder)
{
    description.dataFolder = dataFolder;
}

EngineDescriptionHolder::~EngineDescriptionHolder() { ProductLifecycle::record(ProductLifecycle::kDescriptionHolder); }

ParametersHolder::ParametersHolder(const std::string& dataFolder, const std::string& dataFileName)
    : parameters(contentPathOf(dataFolder, dataFileName))
{
}

ParametersHolder::~ParametersHolder() { ProductLifecycle::record(ProductLifecycle::kParametersHolder); }

} // namespace Vor
