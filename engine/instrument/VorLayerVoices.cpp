/*
 * Creates the layer's voice manager, keeps room in its voices for the layer's modules, and carries
 * setting changes to it. A new manager is set up directly from the layer's settings; later changes
 * to polyphony and modes go in as requests under a lease, and applyVoiceManagerRequests has them
 * carried out. The last two methods link a layer voice with the layer-wide oscillator values.
 */
#include "engine/instrument/LayerGlobalOscParameters.h"
#include "engine/instrument/LayerVoiceManager.h"
#include "engine/instrument/VorLayer.h"

#include <algorithm>

namespace {

// Room for this many modules more than a layer has, so a module added while notes play
// finds room in every voice before the layer makes more.
constexpr std::size_t kChildListHeadroom = 4;

// The cast is unchecked and relies on createVoiceManager making no other kind of manager.
LayerVoiceManager* layerManager(Vudarar::IVoiceManager* manager) { return static_cast<LayerVoiceManager*>(manager); }

} // namespace

std::unique_ptr<Vudarar::IVoiceManager> VorLayer::createVoiceManager()
{
    // At least one voice is kept. Without the lower bound a negative size would wrap to a huge
    // number in the cast.
    const auto poolSize = static_cast<std::size_t>(std::max<std::int64_t>(getPolyphonyPoolSize(), 1));
    auto manager = std::make_unique<LayerVoiceManager>(this, kOutputChannels, poolSize);
    // Nobody else knows the manager yet, so its settings can be set directly here instead of being
    // requested.
    manager->setPolyphony(layerSettings->polyphony.load(std::memory_order_relaxed));
    manager->setModes(layerSettings->monoBehavior, layerSettings->trueLegato.load(std::memory_order_relaxed));
    manager->reserveChildLists(oscs.getNumPlugins() + kChildListHeadroom,
                               voiceEffects.getNumPlugins() + kChildListHeadroom,
                               voiceModulators.getNumPlugins() + kChildListHeadroom);
    return manager;
}

void VorLayer::reserveVoiceChildLists()
{
    // Without a manager there is nothing to grow: createVoiceManager reserves from the module
    // counts of its own time.
    Vudarar::IVoiceManager* current = peekVoiceManager();
    if (current == nullptr)
        return;
    LayerVoiceManager* manager = layerManager(current);
    const std::size_t oscillators = oscs.getNumPlugins();
    const std::size_t effects = voiceEffects.getNumPlugins();
    const std::size_t modulators = voiceModulators.getNumPlugins();
    const LayerVoice* sample = static_cast<const LayerVoice*>(manager->getPooledVoice(0));
    // Voice 0 stands for the whole pool. Leaving here while there is room spares the instrument a
    // suspension: a manager made with 3 oscillators asks for room for 7, so the count can reach 7
    // before an eighth leads to a new reservation, for 12.
    if (sample != nullptr && sample->getChildCapacity(MacroVoiceBase::kOscillatorList) >= oscillators
        && sample->getChildCapacity(MacroVoiceBase::kEffectList) >= effects
        && sample->getChildCapacity(MacroVoiceBase::kModulatorList) >= modulators)
        return;
    // Growing a list can move its storage, so no block may be walking the voices meanwhile.
    ScopedProcessingSuspension suspension(getOwnerInstrument());
    manager->reserveChildLists(oscillators + kChildListHeadroom, effects + kChildListHeadroom,
                               modulators + kChildListHeadroom);
}

void VorLayer::requestVoiceManagerPolyphony(std::uint32_t voices)
{
    // Without a manager the request is dropped; one created later takes its polyphony from the
    // layer's settings.
    Vudarar::VoiceManagerLease lease(this);
    if (lease)
        layerManager(lease.get())->requestPolyphony(static_cast<std::int64_t>(voices), true);
}

void VorLayer::applyVoiceManagerModes(bool monoBehavior, bool trueLegato)
{
    Vudarar::VoiceManagerLease lease(this);
    if (lease)
        layerManager(lease.get())->requestModes(monoBehavior, trueLegato);
}

void VorLayer::applyVoiceManagerRequests()
{
    Vudarar::VoiceManagerLease lease(this);
    if (lease)
        layerManager(lease.get())->applyPendingRequests();
}

IVorLayer::OscillatorOffsets VorLayer::oscillatorOffsetsOf(const Vudarar::IVoice* layerVoice) const
{
    // Null and voices of another owner get offsets worked out from the settings alone. The owner
    // test is also what makes the cast below valid.
    if (layerVoice == nullptr || layerVoice->getOwner() != this)
        return LayerGlobalOscParameters::offsetsFor(*layerSettings, nullptr);
    return static_cast<const LayerVoice*>(layerVoice)->getOscillatorOffsets();
}

void VorLayer::layerWideValueChanged(Vudarar::IVoice* layerVoice, int index)
{
    // A voice of another owner may not be a LayerVoice, so it is ignored before the cast.
    if (layerVoice == nullptr || layerVoice->getOwner() != this)
        return;
    static_cast<LayerVoice*>(layerVoice)->layerWideValueChanged(index);
}
