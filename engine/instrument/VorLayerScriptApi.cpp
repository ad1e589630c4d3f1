/*
 * Lets scripts read and change a layer through small functions bound as properties and methods on
 * its script class. registerScriptApi does the binding, and the functions pass each call on to
 * VorLayer. Module lookup goes through the layer's stacks one after the other and stops at the
 * first that has a match.
 */
#include "engine/instrument/VorLayerScriptApi.h"

#include "engine/instrument/VorLayer.h"
#include "engine/model/VorPluginScriptApi.h"
#include "framework/script/ScriptBinding.h"

#include <algorithm>
#include <cstdint>

using namespace Vudarar;

namespace VorLayerScriptApi {

namespace {

template <typename Rack>
VorPlugin* findIn(const Rack& rack, const std::string& name)
{
    VorPlugin* found = nullptr;
    rack.forEachPlugin([&](VorPlugin* module) {
        // The walk over the rack cannot be cut short, so the test on found keeps the first match
        // when names repeat.
        if (found == nullptr && module != nullptr && module->getInstanceName() == name)
            found = module;
    });
    return found;
}

int getPolyphony(VorLayer* layer) { return layer->getPolyphony(); }

// Clamped to 1 … the project's "maxPolyphony", stored, then handed to the voices.
void setPolyphony(VorLayer* layer, int voices)
{
    // Raised to the minimum if the project allows less, because std::clamp needs its lower bound
    // not to exceed the upper one.
    const std::int64_t maximum = std::max<std::int64_t>(VorLayer::LayerSettings::kMinPolyphony, layer->getMaxPolyphony());
    const std::int64_t clamped = std::clamp<std::int64_t>(voices, VorLayer::LayerSettings::kMinPolyphony, maximum);
    // Stored first: VorLayer::setPolyphony does not write the setting, and its listeners may read
    // it back.
    layer->getLayerSettings().polyphony.store(clamped, std::memory_order_relaxed);
    layer->setPolyphony(static_cast<std::uint32_t>(clamped));
}

// The cast back to unsigned restores zones above 2147483647, which the layer returns as negative
// numbers.
unsigned int getExclusiveZone(VorLayer* layer) { return static_cast<unsigned int>(layer->getExclusiveZone()); }

void setExclusiveZone(VorLayer* layer, unsigned int zone) { layer->setExclusiveZone(zone); }

VorModulator* getLayerEnvelope(VorLayer* layer) { return layer->getMainEnvelope(); }

ScriptModule getModuleByName(VorLayer* layer, std::string name) { return { findModuleByName(*layer, name) }; }

bool isEnabled(VorLayer* layer) { return !layer->isOff(); }

void setEnabled(VorLayer* layer, bool enabled) { layer->setOff(!enabled); }

} // namespace

VorPlugin* findModuleByName(VorLayer& layer, const std::string& name)
{
    // The order of the stacks settles duplicates: an oscillator wins over an effect of the same
    // name.
    VorPlugin* found = findIn(layer.getOscs(), name);
    if (found == nullptr)
        found = findIn(layer.getPreFaderEffects(), name);
    if (found == nullptr)
        found = findIn(layer.getPostFaderEffects(), name);
    if (found == nullptr)
        found = findIn(layer.getVoiceEffects(), name);
    if (found == nullptr)
        found = findIn(layer.getVoiceModulators(), name);
    if (found == nullptr)
        found = findIn(layer.getLayerModulators(), name);
    if (found == nullptr)
        found = findIn(layer.getMidiPlayers(), name);
    return found;
}

void registerScriptApi(duk_context* ctx)
{
    VorPluginScriptApi::rememberContext(ctx);
    Script::registerProperty<VorLayer>(ctx, "polyphony", &getPolyphony, &setPolyphony);
    Script::registerProperty<VorLayer>(ctx, "exclusiveZone", &getExclusiveZone, &setExclusiveZone);
    // Registered without a setter, so scripts can only read it.
    Script::registerProperty<VorLayer>(ctx, "layerEnvelope", &getLayerEnvelope);
    Script::registerMethod<VorLayer>(ctx, "getModuleByName", &getModuleByName);
    Script::registerProperty<VorLayer>(ctx, "enabled", &isEnabled, &setEnabled);
    Script::setBaseClass<VorLayer, VorPlugin>(ctx);
}

} // namespace VorLayerScriptApi
