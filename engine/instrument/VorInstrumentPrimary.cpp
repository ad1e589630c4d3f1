// The primary instrument's answers to the engine's requests: which instrument is primary,
// panel warnings, module parameters and modulation-link requests. UI thread.

#include "engine/host/PluginEvents.h"
#include "framework/threading/ReaderCount.h"
#include "engine/model/IVorLayer.h"
#include "engine/instrument/VorInstrument.h"
#include "framework/platform/AlertService.h"
#include "framework/platform/Clock.h"
#include "framework/voices/ModulationLinkModel.h"

#include <chrono>
#include <mutex>
#include <optional>

namespace {

// The time of the last panel warning, shared by every instrument of the process.
struct PanelWarningClock {
    // Guards last, because every instrument of the process goes through the same clock in
    // warnPanelUpdate and resetPanelWarningClock.
    std::mutex mutex;
    // Empty until the first request and again after a reset; while it is empty, the next request
    // is answered without an alert.
    std::optional<Vudarar::SteadyClock::TimePoint> last;
};

// The clock is a function-local static, so it is built on first use, exactly once even if two
// threads arrive together.
PanelWarningClock& panelWarningClock()
{
    static PanelWarningClock clock;
    return clock;
}

} // namespace

// Puts the clock back to its initial state, so the next request is a silent one that only opens
// the window again.
void VorInstrument::resetPanelWarningClock()
{
    PanelWarningClock& clock = panelWarningClock();
    std::lock_guard<std::mutex> guard(clock.mutex);
    clock.last.reset();
}

// Shows at most one caution per interval, counted over all panels and instruments together, and
// returns whether it was shown. A dropped request leaves the stored time alone, so a steady stream
// of requests still gets through once the interval has passed. With an interval of 1000 ms and an
// alert at 0, requests at 400 and 1000 are dropped and one at 1001 is shown.
bool VorInstrument::warnPanelUpdate(const std::string& panel)
{
    PanelWarningClock& clock = panelWarningClock();
    const Vudarar::SteadyClock::TimePoint now = Vudarar::SteadyClock::currentTime();
    {
        // The lock covers only the reading and writing of the time; it is released before the
        // alert is shown, so a slow alert does not hold up other instruments.
        std::lock_guard<std::mutex> guard(clock.mutex);
        // The first request ever only opens the window.
        if (!clock.last) {
            clock.last = now;
            return false;
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - *clock.last).count();
        if (elapsed <= kPanelWarningIntervalMs)
            return false;
        clock.last = now;
    }
    Vudarar::AlertRequest alert;
    alert.title = kPanelWarningTitle;
    alert.message = kPanelWarningPrefix + panel + kPanelWarningSuffix;
    alert.kind = Vudarar::AlertKind::Caution;
    Vudarar::AlertService::get()->show(alert);
    return true;
}

void VorInstrument::subscribePrimaryHandlers()
{
    // Earlier subscriptions go first, even when there are no events to subscribe to, so a second
    // call replaces the handlers instead of doubling them.
    releaseCallbacks();
    if (engineEvents == nullptr)
        return;
    PluginEvents& events = *engineEvents;
    subscribe(events.instrumentRequested, [this](VorInstrument*& answer) { answer = this; });
    subscribe(events.presetRequiresUpdate, [](const std::string& panel) { warnPanelUpdate(panel); });
    subscribe(events.setModuleParameterRequested, [this](const std::string& uid, int index, float value) {
        // An unknown uid, or one that names something other than a VorPlugin, is ignored without
        // an error.
        const auto found = registry.find(uid);
        if (!found)
            return;
        if (auto* module = dynamic_cast<VorPlugin*>(*found))
            module->setParameter(index, value);
    });
    subscribe(events.addModulationLinkRequested, [](VorModulator* modulator, VorPlugin* target, int parameter, int output) {
        if (modulator != nullptr && target != nullptr)
            modulator->addModulationLink(target, parameter, output);
    });
    subscribe(events.addModulationLinkFromModelRequested, [this](Vudarar::ModulationLinkModel* model) {
        if (model == nullptr)
            return;
        // The model names its source by uid, so the modulator is looked up here, while the request
        // above brings the pointer itself.
        const auto found = registry.find(model->getSourceUid());
        if (!found)
            return;
        if (auto* modulator = dynamic_cast<VorModulator*>(*found))
            modulator->addModulationLinkFromModel(model);
    });
    subscribe(events.removeModulationLinkRequested, [](VorModulator* modulator, unsigned long index) {
        if (modulator != nullptr)
            modulator->removeLinkAt(static_cast<std::size_t>(index));
    });
    subscribe(events.modulationLinkRangeChanged, [](VorModulator*, unsigned long) {});
    subscribe(events.patchFormatUpgrade, [](int) {});
    // Removal takes two events: the request releases and announces the module, and the
    // announcement makes the handler below detach it from the instrument's own lists.
    subscribe(events.removePluginRequested, [this](const std::string& uid) { removePluginRequestedByUid(uid); });
    subscribe(events.pluginRemoved, [this](const std::string& uid) { removePluginByUid(uid); });
    subscribe(events.effectVoicesRestarted, [](VorEffect* effect) {
        if (IVorLayer* layer = effect != nullptr ? effect->getOwnerLayer() : nullptr)
            layer->refileEffects();
    });
    subscribe(events.modulatorVoicesRestarted, [](VorModulator* modulator) {
        if (IVorLayer* layer = modulator != nullptr ? modulator->getOwnerLayer() : nullptr)
            layer->refileModulators();
    });
    subscribe(events.saveQuickSlotPresetRequested, [this](const std::string& slot) { saveQuickSlot(slot); });
}

// Takes a module out in a fixed order: callbacks, feedback owner, owning layer, announcement,
// destruction. A uid that resolves to no module is still announced, so listeners can drop what
// they keep under it.
void VorInstrument::removePluginRequestedByUid(const std::string& uid)
{
    const auto found = registry.find(uid);
    auto* module = found ? dynamic_cast<VorPlugin*>(*found) : nullptr;
    if (module == nullptr) {
        engineEvents->pluginRemoved.fire(uid);
        return;
    }
    module->releaseCallbacks();
    // Voices of other modules (a layer's voices, a container's) may still hold the module's
    // voices: nothing renders until it is gone.
    ScopedProcessingSuspension suspension(this);
    // The feedback parent is told while the module is still whole, because it receives the pointer
    // itself.
    if (VorPlugin* parent = module->getFeedbackOwner())
        parent->customFeedbackPluginRemoved(module);
    // A layer that does not let the module go still holds it: it is announced, not destroyed.
    IVorLayer* layer = module->getOwnerLayer();
    // A module without an owning layer counts as released here; the pluginRemoved handler detaches
    // it by uid, which is why the announcement comes before destroy.
    const bool released = layer == nullptr || layer->removeModule(module);
    engineEvents->pluginRemoved.fire(uid);
    if (released)
        module->destroy();
}

// Detaches a layer or a module of the instrument's own racks and stops its voices, without
// destroying it. A uid found in neither place changes nothing and sends no update.
void VorInstrument::removePluginByUid(const std::string& uid)
{
    VorLayerBase* layer = nullptr;
    layers->forEachPlugin([&layer, &uid](VorLayerBase* candidate) {
        if (layer == nullptr && candidate->getUid() == uid)
            layer = candidate;
    });
    if (layer != nullptr) {
        ScopedProcessingSuspension suspension(this);
        if (layers->detachPlugin(uid) == layer) {
            // The layer's share of the solo count goes with it; otherwise renderLayerSet and
            // tickLayers would keep treating the remaining layers as unsoloed.
            if (layer->isSoloed() && soloCount.load(std::memory_order_relaxed) > 0)
                soloCount.fetch_sub(1, std::memory_order_relaxed);
            VorLayerBase* expected = layer;
            // The solo pointer is cleared only if it still names this layer. The wait then lets
            // readers that loaded the old pointer finish before the layer is emptied.
            if (soloLayer.compare_exchange_strong(expected, nullptr, std::memory_order_seq_cst))
                waitForReaders(soloLayerReaders);
        }
        layer->removeAllModules(true);
        layer->stopAllVoices(false);
        notifyInstrumentUpdated(false);
        return;
    }
    VorPlugin* detached = nullptr;
    {
        ScopedProcessingSuspension suspension(this);
        // Each rack is asked only if the one before it had no such uid, so at most one module is
        // detached.
        if ((detached = effects.detachPlugin(uid)) == nullptr)
            if ((detached = modulators.detachPlugin(uid)) == nullptr)
                if ((detached = midiPlayers.detachPlugin(uid)) == nullptr)
                    detached = utilities.detachPlugin(uid);
        if (detached != nullptr)
            detached->stopAllVoices(false);
    }
    if (detached != nullptr)
        notifyInstrumentUpdated(false);
}

// Makes a module of the same kind in the instrument and loads the source's state into it. The copy
// lands in the instrument's own racks even if the source belongs to a layer; a kind not listed
// here gives null.
VorPlugin* VorInstrument::duplicatePlugin(VorPlugin* source)
{
    if (source == nullptr)
        return nullptr;
    const VorPluginInfo* info = source->getPluginInfo();
    const std::string tag = info != nullptr && info->key != nullptr ? info->key : std::string();
    VorPlugin* copy = nullptr;
    if (dynamic_cast<VorLayerBase*>(source) != nullptr)
        copy = addLayer();
    else if (dynamic_cast<VorEffect*>(source) != nullptr)
        copy = addEffect(tag, std::string());
    else if (dynamic_cast<VorModulator*>(source) != nullptr)
        copy = addModulator(tag, std::string());
    else if (dynamic_cast<VorMidiPlayer*>(source) != nullptr)
        copy = addMidiPlayer(tag, std::string());
    else if (dynamic_cast<VorUtility*>(source) != nullptr)
        copy = addUtility(tag, std::string());
    if (copy == nullptr)
        return nullptr;
    picojson::value state(picojson::object {});
    source->getState(state);
    // The uids inside the state are rewritten before it is loaded, so the copy does not claim
    // those of the source.
    copy->updateUids(state, std::string());
    {
        // Only the loading is suspended, so no block renders a half-loaded copy.
        ScopedProcessingSuspension suspension(this);
        copy->setProgramStateFromJson(state, false);
    }
    if (source->isSealed())
        copy->setSealed(false);
    notifyInstrumentUpdated(true);
    return copy;
}
