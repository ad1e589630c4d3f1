/*
 * Exposes the sidechain gain effect to Duktape scripts: its class derives from the VorEffect
 * script class, and its one added method, setSource, forwards a uid to the effect's own setSource.
 */
#include "engine/modules/effects/builtin/levels/SidechainGainScriptApi.h"

#include "engine/model/VorPluginScriptApi.h"
#include "engine/modules/effects/builtin/levels/SidechainGainEffect.h"
#include "framework/script/ScriptBinding.h"

#include <string>

namespace Vor::SidechainGainScriptApi {
namespace {

namespace Script = Vudarar::Script;

void setSource(SidechainGainEffect* gain, std::string uid) { gain->setSource(uid); }

} // namespace

void registerScriptClass(duk_context* ctx)
{
    VorPluginScriptApi::rememberContext(ctx);
    Script::setBaseClass<SidechainGainEffect, VorEffect>(ctx);
    Script::registerMethod<SidechainGainEffect>(ctx, "setSource", &setSource);
}

bool pushScriptObject(duk_context* ctx, VorPlugin* module)
{
    auto* gain = dynamic_cast<SidechainGainEffect*>(module);
    // A null module also ends here, since dynamic_cast of a null pointer gives null.
    if (gain == nullptr)
        return false;
    Script::push(ctx, gain);
    return true;
}

} // namespace Vor::SidechainGainScriptApi
