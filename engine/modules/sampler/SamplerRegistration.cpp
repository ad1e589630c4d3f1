// Installs the project's background-loading hook when the program starts: a project
// that loads samples in the background gets the sampler's singletons and a started
// loader. Also adds the sampler module to the built-in creators and its script class to
// the module kinds' classes. Static initialisation
// only; the hook runs on the UI thread.

#include "engine/content/VorProject.h"
#include "engine/model/registry/PluginFactories.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/model/VorPluginScriptApi.h"
#include "engine/modules/sampler/SamplerEngine.h"
#include "engine/modules/sampler/files/InMemorySampleDataRegistry.h"
#include "engine/modules/sampler/files/SampleLoaderThread.h"
#include "engine/modules/sampler/files/SampleMetaDataRegistry.h"
#include "engine/modules/sampler/SamplerScriptApi.h"
#include "framework/threading/Executionner.h"

#include <cstdint>

namespace {

void startBackgroundLoading(std::int64_t queueSize)
{
    Vudarar::Executionner<Vor::SampleMetaDataRegistry>::getInstance();
    Vudarar::Executionner<Vor::InMemorySampleDataRegistry>::getInstance();
    Vudarar::Executionner<Vor::SampleLoaderThread>::getInstance()->start(static_cast<std::uint32_t>(queueSize));
}

struct SamplerRegistration {
    SamplerRegistration()
    {
        VorProject::installBackgroundLoadingHook(&startBackgroundLoading);
        Vor::PluginFactory::addBuiltInCreator(Sampler::Engine::kTag,
                                              &Vudarar::GlobalFactory<VorOsc>::createKind<Sampler::Engine>);
        VorPluginScriptApi::addKindScriptClass(
            { &Sampler::ScriptApi::registerScriptClass, &Sampler::ScriptApi::pushScriptObject });
    }
};

const SamplerRegistration registration;

} // namespace
