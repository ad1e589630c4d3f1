#pragma once
// The macro control's script class: the modulator's class plus "controlTypes" and
// "controlSteps". Registered per script context on the UI thread, where its members run.

#include <duktape.h>

class VorPlugin;

namespace Vor::VorMacroControlScriptApi {

void registerScriptClass(duk_context* ctx);
// Pushes a macro control as its class; false for any other module.
bool pushScriptObject(duk_context* ctx, VorPlugin* module);

} // namespace Vor::VorMacroControlScriptApi
