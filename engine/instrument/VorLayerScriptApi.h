#pragma once
// The layer's script class: polyphony, exclusive zone, envelope, module lookup by instance
// name and the off switch, over the module class it inherits. Registered once per script
// context; every member runs on the UI thread.

#include <duktape.h>

#include <string>

class VorLayer;
class VorPlugin;

namespace VorLayerScriptApi {

void registerScriptApi(duk_context* ctx);

// The first module of the layer's stacks whose instance name is `name` (oscillators, pre- and
// post-fader effects, voice effects, voice and layer modulators, MIDI players); null for none.
VorPlugin* findModuleByName(VorLayer& layer, const std::string& name);

} // namespace VorLayerScriptApi
