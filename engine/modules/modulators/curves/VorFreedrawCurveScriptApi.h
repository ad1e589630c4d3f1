#pragma once
// The free-draw curve's script class: the modulator's class plus the curve editing methods
// and the "playhead" property. Registered per script context on the UI thread, where its
// members run.

#include <duktape.h>

class VorPlugin;

namespace Vor::VorFreedrawCurveScriptApi {

void registerScriptClass(duk_context* ctx);
// Pushes a free-draw curve as its class; false for any other module.
bool pushScriptObject(duk_context* ctx, VorPlugin* module);

} // namespace Vor::VorFreedrawCurveScriptApi
