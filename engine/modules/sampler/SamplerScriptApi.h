#pragma once
// The sampler's script class ("multisample", "numRegions", "baseKeyMode", the play-range
// members, "getRegion", "addRegion", "audition") on top of the oscillator's class, and the
// region class ("sample", "reverse"). Registered per script context on the UI thread, where
// every member runs. Regions handed to a context stay alive in that context's store until
// its heap goes, so a region of a replaced multisample stays usable.

#include <duktape.h>

#include <cstddef>

class VorPlugin;

namespace Sampler::ScriptApi {

void registerScriptClass(duk_context* ctx);
// Pushes a sampler as its own class; false for any other module.
bool pushScriptObject(duk_context* ctx, VorPlugin* module);
// Regions the store of `ctx` keeps (0 without a store).
std::size_t keptRegionCount(duk_context* ctx);

} // namespace Sampler::ScriptApi
