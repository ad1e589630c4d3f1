/*
 * Gives scripts the FX group's class: registration ties it to the effect class and adds the name
 * lookup, and a push wraps a module only when a cast proves it is a group.
 */
#include "engine/modules/effects/routing/ParallelEffectChainScriptApi.h"

#include "engine/model/VorPluginScriptApi.h"
#include "engine/modules/effects/routing/ParallelEffectChain.h"
#include "framework/script/ScriptBinding.h"

#include <string>

namespace Vor::ParallelEffectChainScriptApi {
namespace {

namespace Script = Vudarar::Script;

ScriptModule getModuleByName(ParallelEffectChain* chain, std::string name) { return { chain->findModuleByName(name) }; }

} // namespace

void registerScriptClass(duk_context* ctx)
{
    VorPluginScriptApi::rememberContext(ctx);
    Script::setBaseClass<ParallelEffectChain, VorEffect>(ctx);
    Script::registerMethod<ParallelEffectChain>(ctx, "getModuleByName", &getModuleByName);
}

bool pushScriptObject(duk_context* ctx, VorPlugin* module)
{
    // A null module casts to null too, so it returns false with nothing pushed.
    auto* chain = dynamic_cast<ParallelEffectChain*>(module);
    if (chain == nullptr)
        return false;
    Script::push(ctx, chain);
    return true;
}

} // namespace Vor::ParallelEffectChainScriptApi
