/*
 * Builds the instrument first and a script heap on top of it, so that a test can run script code
 * and check its effect on the same objects from C++. The constructor registers the module kinds
 * and the layer creator, then the script classes, and publishes the global last. Script results
 * come back as text, while the lookups go through the instrument's uid registry.
 */
#pragma once
// An instrument with real layers and a script context holding the module, modulator-link,
// instrument and layer classes; the instrument is the script global "instrument". The
// instrument rig's kinds and the layer-voice kinds are registered. UI thread; link vor_instrument.

#include "engine/content/VorExpansion.h"
#include "engine/instrument/VorInstrumentScriptApi.h"
#include "engine/instrument/VorLayer.h"
#include "engine/instrument/VorLayerScriptApi.h"
#include "engine/model/VorPluginScriptApi.h"
#include "framework/state/Configuration.h"
#include "framework/script/ScriptBinding.h"
#include "tests/support/InstrumentRig.h"
#include "tests/support/LayerVoiceTestKinds.h"

#include <filesystem>
#include <memory>
#include <string>

namespace Felu::Test {

class ScriptedInstrumentRig {
public:
    explicit ScriptedInstrumentRig(const std::string& overrides = "{}") : rig(overrides)
    {
        registerLayerVoiceTestKinds();
        VorInstrument::installLayerCreator(&VorLayer::create);
        rig.project->createUserExpansion();
        heap = Vudarar::Script::Heap::create();
        ctx = heap->context();
        VorInstrumentScriptApi::registerScriptApi(ctx);
        VorPluginScriptApi::registerScriptApi(ctx);
        VorPluginScriptApi::registerModulatorLinkApi(ctx);
        VorLayerScriptApi::registerScriptApi(ctx);
        Vudarar::Script::registerClass<VorExpansion>(ctx);
        Vudarar::Script::registerClass<VorProject>(ctx);
        Vudarar::Script::setGlobal(ctx, "instrument", static_cast<VorInstrument*>(rig.instrument.get()));
    }
    // Frees the heap, and ctx with it, while rig is still alive.
    ~ScriptedInstrumentRig() { heap.reset(); }

    std::string eval(const std::string& code) { return Vudarar::Script::evaluate(ctx, code); }
    // The uid of the module `expression` answers, or "null".
    std::string uidOf(const std::string& expression)
    {
        // The expression is passed as an argument, so it runs once although its result is both
        // tested and read.
        return eval("(function(m) { return m ? m.uid : 'null'; })(" + expression + ")");
    }
    std::string errorOf(const std::string& code)
    {
        // Only the script error type becomes text; another exception passes on to the caller.
        try {
            Vudarar::Script::evaluate(ctx, code);
        } catch (const Vudarar::DukErrorException& error) {
            return error.message();
        }
        return "(no error)";
    }
    VorPlugin* find(const std::string& uid)
    {
        // An unknown uid and an entry of another class both answer null, which layer() passes on.
        const auto entry = rig.instrument->getUidRegistry()->find(uid);
        return entry ? dynamic_cast<VorPlugin*>(*entry) : nullptr;
    }
    VorLayer* layer(const std::string& uid) { return dynamic_cast<VorLayer*>(find(uid)); }
    std::size_t registered() const { return rig.instrument->getUidRegistry()->size(); }
    Vudarar::Configuration& configuration() { return *rig.project->getConfiguration(); }
    std::string userFile(const std::string& relative)
    {
        return (std::filesystem::path(rig.project->getUserPath()) / relative).string();
    }

    InstrumentRig rig;
    std::unique_ptr<Vudarar::Script::Heap> heap;
    // Borrowed from heap, so unusable once heap is reset.
    duk_context* ctx = nullptr;
};

// Whether `rack` lists `module` now.
template <typename Rack>
bool rackHolds(const Rack& rack, const VorPlugin* module)
{
    // The walk does not stop at a match, so the flag is or-ed to survive later modules.
    bool found = false;
    rack.forEachPlugin([&](const VorPlugin* m) { found = found || m == module; });
    return found;
}

} // namespace Felu::Test
