#pragma once
// The module base's script class: parameters, state, panel presets, uid and flags of any
// module, and the modulator's link methods on top of it. Registered once per script
// context on the UI thread, where every member runs.

#include "framework/script/ScriptBinding.h"

#include <duktape.h>

#include <string>
#include <vector>

class VorPlugin;

namespace VorPluginScriptApi {

// Registers "forget", the parameter, preset and state members and the properties on the
// module class, and links the prototypes of the module kinds to it.
void registerScriptApi(duk_context* ctx);
// The modulator's link methods, on the modulator class that inherits the module's.
void registerModulatorLinkApi(duk_context* ctx);

// Script contexts that hand out modules: each is remembered until its heap goes, so that
// a module that stops or dies loses its script object in every one of them.
void rememberContext(duk_context* ctx);
// Detaches `object` (a module, the instrument...) from its script object in every
// remembered context; later calls through it raise "Invalid native object for 'this'".
template <typename T>
void forgetScriptObject(T* object) noexcept;
std::vector<duk_context*> rememberedContexts();

// A module kind's own script class: `registerClass` registers it in a context (based on its
// kind's class, such as VorOsc's); `push` pushes a module of that kind as that class and
// answers false for any other module.
struct KindScriptClass {
    void (*registerClass)(duk_context* ctx);
    bool (*push)(duk_context* ctx, VorPlugin* module);
};
// Static initialisation (a kind's registrar) or the UI thread: adds a kind's class.
void addKindScriptClass(KindScriptClass kind);
// Registers every added kind's class in `ctx` (the engine does it once per context).
void registerKindScriptClasses(duk_context* ctx);

// Module script members (used by the registrations; exposed for the instrument and layer APIs).
std::vector<std::string> getChildModules(VorPlugin* module, const std::string& name);

} // namespace VorPluginScriptApi

// A module handed to a script as the most specific module class that has a script class
// (modulator, effect, oscillator, MIDI player, utility), or as a plain module; null for none.
struct ScriptModule {
    VorPlugin* module = nullptr;
};

namespace Vudarar::Script::detail {
template <>
struct Value<ScriptModule> {
    static constexpr bool kNative = false;
    // Raises a duktape error on failure: call only inside a protected call.
    static void push(duk_context* ctx, const ScriptModule& value);
};
} // namespace Vudarar::Script::detail

template <typename T>
void VorPluginScriptApi::forgetScriptObject(T* object) noexcept
{
    if (object == nullptr)
        return;
    std::vector<duk_context*> contexts;
    try {
        contexts = rememberedContexts();
    } catch (...) {
        return;
    }
    for (duk_context* ctx : contexts)
        Vudarar::Script::invalidate(ctx, object);
}
