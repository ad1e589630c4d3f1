#pragma once
// The sidechain gain's script class: "setSource"(uid) links it to a sidechain compressor.
// Registered once per script context on the UI thread, where its members run.

#include <duktape.h>

class VorPlugin;

namespace Vor::SidechainGainScriptApi {

void registerScriptClass(duk_context* ctx);
// Pushes a sidechain gain as its class; false for any other module.
bool pushScriptObject(duk_context* ctx, VorPlugin* module);

} // namespace Vor::SidechainGainScriptApi
