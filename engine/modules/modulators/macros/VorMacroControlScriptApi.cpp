/*
 * Binds the macro control to Duktape scripts: small accessors forward to the module,
 * registerScriptClass ties them to property names in a context, and pushScriptObject hands over a
 * module whose dynamic type fits.
 */
#include "engine/modules/modulators/macros/VorMacroControlScriptApi.h"

#include "engine/model/VorPluginScriptApi.h"
#include "engine/modules/modulators/macros/VorMacroControl.h"
#include "framework/script/ScriptBinding.h"

namespace Vor::VorMacroControlScriptApi {
namespace {

namespace Script = Vudarar::Script;

std::vector<int> getControlTypes(VorMacroControl* macro) { return macro->getControlTypes(); }
void setControlTypes(VorMacroControl* macro, std::vector<int> types) { macro->setControlTypes(types); }
std::vector<int> getControlSteps(VorMacroControl* macro) { return macro->getControlSteps(); }

} // namespace

void registerScriptClass(duk_context* ctx)
{
    VorPluginScriptApi::rememberContext(ctx);
    Script::setBaseClass<VorMacroControl, VorModulator>(ctx);
    Script::registerProperty<VorMacroControl>(ctx, "controlTypes", &getControlTypes, &setControlTypes);
    // Only a getter is given, so this registration offers scripts no way to write the steps.
    Script::registerProperty<VorMacroControl>(ctx, "controlSteps", &getControlSteps);
}

bool pushScriptObject(duk_context* ctx, VorPlugin* module)
{
    auto* macro = dynamic_cast<VorMacroControl*>(module);
    // dynamic_cast also yields null for a null module, so that case returns false as well, with
    // nothing pushed here.
    if (macro == nullptr)
        return false;
    Script::push(ctx, macro);
    return true;
}

} // namespace Vor::VorMacroControlScriptApi
