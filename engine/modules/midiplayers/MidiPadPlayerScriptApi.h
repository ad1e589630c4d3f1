#pragma once
// The pad player's script class: "triggerNote", "trigger", "getZmodValue" and
// "setZmodValue" on top of the MIDI player's class. Registered per script context on the
// UI thread, where every member runs.

#include <duktape.h>

class VorPlugin;

namespace Vor::MidiPadPlayerScriptApi {

void registerScriptClass(duk_context* ctx);
// Pushes a pad player as its own class; false for any other module.
bool pushScriptObject(duk_context* ctx, VorPlugin* module);

} // namespace Vor::MidiPadPlayerScriptApi
