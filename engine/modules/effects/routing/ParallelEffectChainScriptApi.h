#pragma once
// The FX group's script class: "getModuleByName" on the group and on every kind built
// on it. Registered once per script context on the UI thread, where its members run.

#include <duktape.h>

class VorPlugin;

namespace Vor::ParallelEffectChainScriptApi {

void registerScriptClass(duk_context* ctx);
// Pushes a group (or a kind built on it) as the group's class; false for any other module.
bool pushScriptObject(duk_context* ctx, VorPlugin* module);

} // namespace Vor::ParallelEffectChainScriptApi
