/*
 * Tracks which layers are soloed and fades out layers that share an exclusive zone. A solo change
 * on the UI thread, or without a host, is applied at once; otherwise it is queued with raw
 * pointers and applied later only if the instrument is still registered as live and still holds
 * the layer. The outcome is a relaxed count of soloed layers and, in exclusive mode, an atomic
 * pointer to the one solo layer, which is swapped before its readers are waited for.
 */
#include "engine/instrument/VorInstrument.h"

#include "framework/threading/ReaderCount.h"
#include "framework/events/HostQueues.h"
#include "framework/events/LocalEvents.h"
#include "framework/platform/PlatformUtilities.h"

#include <set>

namespace {

// The instruments alive now; a solo change queued for the UI thread checks its instrument here. UI thread.
std::set<const VorInstrument*>& liveInstruments()
{
    static std::set<const VorInstrument*> instruments;
    return instruments;
}

} // namespace

void VorInstrument::registerLiveInstrument(bool alive)
{
    if (alive)
        liveInstruments().insert(this);
    else
        liveInstruments().erase(this);
}

void VorInstrument::setLayerSoloed(IVorLayer* layerInterface, bool soloed)
{
    auto* layer = layerInterface != nullptr ? dynamic_cast<VorLayerBase*>(layerInterface->getLayerPlugin()) : nullptr;
    if (layer == nullptr)
        return;
    Vudarar::IHostQueues* host = owner != nullptr ? owner->getHost() : nullptr;
    if (host == nullptr || Vudarar::isUiThread()) {
        updateSoloState(layer, soloed);
        return;
    }
    // Off the UI thread (automation): the bookkeeping waits for readers, so it runs there.
    Vudarar::runOnUiThread(host, soloed ? &VorInstrument::soloOnUiThread : &VorInstrument::unsoloOnUiThread, this,
                           layer);
}

void VorInstrument::soloOnUiThread(void* instrument, void* layer)
{
    auto* self = static_cast<VorInstrument*>(instrument);
    auto* target = static_cast<VorLayerBase*>(layer);
    // The order of the two tests matters: self may be gone by now, so only its address is used
    // until the set confirms it.
    if (liveInstruments().count(self) != 0 && self->containsLayer(target))
        self->updateSoloState(target, true);
}

void VorInstrument::unsoloOnUiThread(void* instrument, void* layer)
{
    auto* self = static_cast<VorInstrument*>(instrument);
    auto* target = static_cast<VorLayerBase*>(layer);
    if (liveInstruments().count(self) != 0 && self->containsLayer(target))
        self->updateSoloState(target, false);
}

// Compares addresses and does not dereference the argument, so a stale layer pointer may be
// passed.
bool VorInstrument::containsLayer(const VorLayerBase* layer) const
{
    bool found = false;
    layers->forEachPlugin([layer, &found](VorLayerBase* candidate) {
        if (candidate == layer)
            found = true;
    });
    return found;
}

void VorInstrument::updateSoloState(VorLayerBase* layer, bool soloed)
{
    if (!exclusiveLayerSolo) {
        std::uint32_t count = 0;
        layers->forEachPlugin([layer, soloed, &count](VorLayerBase* candidate) {
            // The changing layer counts by its requested state, the others by their flag: with two
            // others soloed, soloing this one stores 3 and unsoloing it stores 2.
            if (candidate == layer ? soloed : candidate->isSoloed())
                ++count;
        });
        soloCount.store(count, std::memory_order_relaxed);
        return;
    }
    if (soloed && soloLayer.load(std::memory_order_seq_cst) != layer) {
        VorLayerBase* previous = soloLayer.exchange(layer, std::memory_order_seq_cst);
        // Whoever read the old pointer must finish before that layer's solo flag is cleared.
        waitForReaders(soloLayerReaders);
        if (previous != nullptr)
            previous->setSolo(false);
    } else if (!soloed && soloLayer.load(std::memory_order_seq_cst) == layer) {
        soloLayer.exchange(nullptr, std::memory_order_seq_cst);
        waitForReaders(soloLayerReaders);
        layer->setSolo(false);
    }
    soloCount.store(soloed ? 1 : 0, std::memory_order_relaxed);
}

void VorInstrument::stopOtherLayersOfZone(IVorLayer* layerInterface)
{
    if (layerInterface == nullptr)
        return;
    const VorPlugin* source = layerInterface->getLayerPlugin();
    const std::int32_t zone = layerInterface->getExclusiveZone();
    layers->forEachPlugin([source, zone](VorLayerBase* layer) {
        if (layer == source || layer->getExclusiveZone() != zone)
            return;
        // Voices already fading keep their rate; the others get their own default fade step.
        layer->forEachActiveVoice([](VorPlugin::VorVoice* voice) {
            if (!voice->isFadingOut())
                voice->setFadeRate(voice->getDefaultFadeStep());
        });
    });
}
