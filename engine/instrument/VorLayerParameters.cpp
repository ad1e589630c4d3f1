/*
 * Translates between the layer's normalised parameter values and the settings, voice manager
 * requests and display texts they stand for. applyParameter turns a value into a setting and
 * passes it on to the modulation processor, while applySettings goes the other way and rewrites a
 * parameter only when it no longer stands for its setting. Both directions share stepOf and the
 * atomics in layerSettings, so text, voices and saved state agree on the same step. A polyphony
 * change made by a parameter reaches its listeners later on the UI thread, where a registry of
 * live layers decides whether the target still exists.
 */
#include "engine/instrument/VorLayer.h"

#include "engine/host/PluginEvents.h"
#include "engine/instrument/LayerGlobalOscParameters.h"
#include "framework/threading/ReaderCount.h"
#include "framework/events/HostQueues.h"
#include "framework/events/ParameterFormatters.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <mutex>

namespace {

// trunc((count − 1) × value + 0.5): 0 … count − 1 in equal steps of a normalised value.
std::int64_t stepOf(std::int64_t count, float value)
{
    // With a count of 16 and a value of 0.5 this is 15 × 0.5 + 0.5 = 8.0, so step 8. A count of 1
    // gives step 0 for every value from 0 to 1.
    return static_cast<std::int64_t>(static_cast<double>(count - 1) * static_cast<double>(value) + VorLayer::kRoundingOffset);
}

// The layers alive now, each with the serial that queued polyphony changes carry. Touched on
// the UI thread (construction, destruction and the queued calls), never on the audio thread.
std::mutex liveLayersMutex;
// The address alone is not enough as identity, because a new layer can be allocated where a
// destroyed one was; the serial tells the two apart.
std::map<const VorLayer*, std::uintptr_t> liveLayers;
std::uintptr_t lastLayerSerial = 0;

} // namespace

// ---- Parameter descriptions

const VorParameterTable& VorLayer::getParameterTable()
{
    using Table = VorParameterTable;
    // Placeholder that keeps later rows at their index. The polyphony row is built from it too,
    // and so has a default and its own text but keeps the plain name.
    static constexpr VorParameterRow kUnused = row("Unused");
    // Rows are matched by position, the first one being kFadeinParameter. Inserting or moving a
    // row shifts the index of those after it, and the assertion below notices only a changed
    // count.
    static constexpr VorParameterRow kRows[] = {
        row("Fadein").shownAs(&VorLayer::fadeinText),
        row("Level").byDefault(kDefaultLevel).shownAs(&VorLayer::levelText),
        row("Pan").byDefault(kDefaultPan).shownAs(&Vudarar::formatPan),
        row("Solo"),
        kUnused.byDefault(kDefaultPolyphonyValue).shownBy(&Table::member<VorLayer, &VorLayer::polyphonyText>),
        kUnused,
        kUnused,
        kUnused,
        kUnused,
        kUnused,
        kUnused,
        kUnused,
        kUnused,
        row("Exclusive Zone").shownBy(&Table::member<VorLayer, &VorLayer::exclusiveZoneText>),
    };
    static_assert(std::size(kRows) == kNumLayerParameters - kFadeinParameter, "a row per parameter after the base's");
    static constexpr Table kTable(kFadeinParameter, kRows);
    return kTable;
}

// The cube gives short times most of the travel: 0.5 shows 0.125 of kFadeinSeconds.
std::string VorLayer::fadeinText(float value) { return Vudarar::formatTime(value * value * value * kFadeinSeconds); }

std::string VorLayer::levelText(float value)
{
    // Written as a negated comparison so that NaN takes this way too, along with zero and negative
    // values that have no logarithm.
    if (!(value > 0.0f))
        return kSilentLevelText;
    return Vudarar::formatDecibels(std::max(kLevelFloorDb, kDecibelsPerLog * std::log10(value)));
}

std::string VorLayer::polyphonyText(int index, float value)
{
    // The count of voices the value applies (see applyParameter), when the parameter carries it.
    if (layerSettings->useParametersForPolyAndTrueLegato)
        return std::to_string(stepOf(getMaxPolyphony(), value) + 1);
    return plainParameterDisplay(index, value);
}

std::string VorLayer::exclusiveZoneText(int, float value)
{
    // The count includes zone 0, which means no zone, so a maximum of 17 offers the zones 1 to 16.
    const std::int64_t zone = stepOf(getMaxExclusiveZones(), value);
    return zone == 0 ? std::string(kNoZoneText) : std::to_string(zone);
}

// ---- Setting and applying

void VorLayer::setParameter(int index, float value)
{
    // Solo concerns the layers of an instrument together, so the owner is told, and only when the
    // state really changes. The value is stored as a parameter in either case.
    if (index == kSoloParameter) {
        const bool soloed = value > kSoloThreshold;
        if (soloed != isSoloed() && ownerInstrument != nullptr)
            ownerInstrument->setLayerSoloed(this, soloed);
    }
    VorPlugin::setParameter(index, value);
    setParametersChanged();
}

void VorLayer::applyParameter(int index, float value)
{
    // The base class takes the value first. The branches below change a setting only when its "use
    // parameter" flag is set; otherwise the value goes no further than the base and the modulation
    // processor.
    VorPlugin::applyParameter(index, value);
    LayerSettings& s = *layerSettings;
    if (index == kExclusiveZoneParameter && s.useParameterForExclusiveZone) {
        s.exclusiveZone.store(stepOf(s.maxExclusiveZones, value), std::memory_order_relaxed);
    } else if (index == kTrueLegatoParameter && s.useParametersForPolyAndTrueLegato) {
        const bool legato = value > kSwitchThreshold;
        s.trueLegato.store(legato, std::memory_order_relaxed);
        applyVoiceManagerModes(s.monoBehavior, legato);
    } else if (index == kPolyphonyParameter && s.useParametersForPolyAndTrueLegato) {
        // One is added because a layer has at least one voice: with a maximum of 16, the value 0
        // gives 1 voice and 1.0 gives 16.
        const std::int64_t voices = stepOf(getMaxPolyphony(), value) + 1;
        s.polyphony.store(voices, std::memory_order_relaxed);
        // The same value is scaled by a maximum of its own, so the two counts can differ.
        s.polyphonyLinux.store(stepOf(getMaxLinuxPolyphony(), value) + 1, std::memory_order_relaxed);
        // The voice manager takes the request on this thread, before its next note or span; only
        // the announcement waits for the UI thread.
        requestVoiceManagerPolyphony(static_cast<std::uint32_t>(voices));
        postPolyphonyChanged();
    }
    // The modulation processor is sized for kNumLayerParameters targets, so other indices stop
    // here.
    if (index < 0 || index >= kNumLayerParameters)
        return;
    ReaderScope reading(partReaders);
    VorLayerModulationProcessor* target = getModulationProcessor();
    // A modulated parameter takes its new base value at the next applyModulations.
    if (target != nullptr && !target->isParameterModulated(index))
        target->setModulationValue(index, value);
}

Vudarar::ModulationTarget* VorLayer::getVoiceTarget(int parameter)
{
    // Negative indices belong to the base class. The processor returned for the others can be
    // null, and its setModulationValue ignores indices past its range.
    if (parameter < 0)
        return VorPlugin::getVoiceTarget(parameter);
    return getModulationProcessor();
}

void VorLayer::storeParameterQuietly(int index, float value)
{
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    if (index < 0 || static_cast<std::size_t>(index) >= getParameterCount())
        return;
    filterParameterValue(index, value);
    __atomic_store(&parameters[static_cast<std::size_t>(index)], &value, __ATOMIC_RELAXED);
    setModulatedValue(index, value);
    // Set after the value is stored and with release order, so a reader that acquires this bit
    // also sees the new value.
    dirtyForRefresh[index / kMaskWordBits].fetch_or(std::uint64_t { 1 } << (index % kMaskWordBits),
                                                    std::memory_order_release);
    requestRefreshOnUiThread();
}

// ---- Settings pushed into the layer

void VorLayer::applySettings()
{
    LayerSettings& s = *layerSettings;
    applyMeterSettings();
    const std::int64_t voices = s.polyphony.load(std::memory_order_relaxed);
    if (s.useParametersForPolyAndTrueLegato) {
        // Values that already stand for the settings stay as they are, so that a restored state
        // saves again as it was (a host may leave "Legato" anywhere between 0 and 1).
        const bool legato = s.trueLegato.load(std::memory_order_relaxed);
        if ((getParameter(kTrueLegatoParameter) > kSwitchThreshold) != legato)
            storeParameterQuietly(kTrueLegatoParameter, legato ? 1.0f : 0.0f);
        const std::int64_t maxPolyphony = getMaxPolyphony();
        // The inverse of stepOf, with a maximum of 1 kept away from the division by zero. For 8
        // voices of 16 it gives 7 / 15 ≈ 0.467, which stepOf turns back into step 7, hence 8
        // voices.
        const float value = maxPolyphony <= 1
            ? 0.0f
            : std::clamp(static_cast<float>(voices - 1) / static_cast<float>(maxPolyphony - 1), 0.0f, 1.0f);
        const float stored = getParameter(kPolyphonyParameter);
        // Compares voice counts rather than floats: with a maximum of 16, a stored 0.45 already
        // means 8 voices and is left alone.
        if (maxPolyphony <= 1 ? stored != value : stepOf(maxPolyphony, stored) + 1 != voices)
            storeParameterQuietly(kPolyphonyParameter, value);
    }
    setPolyphony(static_cast<std::uint32_t>(voices));
    applyVoiceManagerModes(s.monoBehavior, s.trueLegato.load(std::memory_order_relaxed));
    // Narrowed to 32 bits and stored back, so the field holds the number getExclusiveZone returns.
    s.exclusiveZone.store(static_cast<std::int32_t>(s.exclusiveZone.load(std::memory_order_relaxed)),
                          std::memory_order_relaxed);
    initLevelRamp();
    if (LayerGlobalOscParameters* layerWide = getGlobalOscParameters())
        layerWide->applyRanges(s);
}

void VorLayer::setPolyphony(std::uint32_t voices)
{
    // The count is not written to the settings here, so callers store it first. The event fires at
    // once on the calling thread, unlike the queued announcement of applyParameter.
    requestVoiceManagerPolyphony(voices);
    if (events != nullptr)
        events->layerPolyphonyChanged.fire(this);
}

void VorLayer::applyPolyphony() { setPolyphony(static_cast<std::uint32_t>(getPolyphony())); }

void VorLayer::setMonoBehaviorAndTrueLegato(bool monoBehavior, bool trueLegato)
{
    layerSettings->monoBehavior = monoBehavior;
    layerSettings->trueLegato.store(trueLegato, std::memory_order_relaxed);
    applyVoiceManagerModes(monoBehavior, trueLegato);
}

bool VorLayer::getMonoBehavior() const { return layerSettings->monoBehavior; }

bool VorLayer::getTrueLegato() const { return layerSettings->trueLegato.load(std::memory_order_relaxed); }

void VorLayer::setExclusiveZone(std::uint32_t zone)
{
    layerSettings->exclusiveZone.store(static_cast<std::int64_t>(zone), std::memory_order_relaxed);
}

std::int32_t VorLayer::getExclusiveZone()
{
    return static_cast<std::int32_t>(layerSettings->exclusiveZone.load(std::memory_order_relaxed));
}

std::int64_t VorLayer::getMaxExclusiveZones() const { return layerSettings->maxExclusiveZones; }

bool VorLayer::isFastVoiceStealing() const { return layerSettings->fastVoiceStealing.load(std::memory_order_relaxed); }

std::int32_t VorLayer::getPolyphony()
{
    return static_cast<std::int32_t>(layerSettings->polyphony.load(std::memory_order_relaxed));
}

bool VorLayer::isKeptAlive() { return layerSettings->alwaysPlaying; }

bool VorLayer::isDoNotMix() { return layerSettings->dontMixIntoOutput; }

bool VorLayer::isPortamentoLegato() { return layerSettings->portamentoIsLegato; }

bool VorLayer::isPortamentoRestoredVoices() { return layerSettings->portamentoRestoredVoices; }

// ---- Polyphony changes announced on the UI thread

void VorLayer::registerLiveLayer()
{
    std::lock_guard<std::mutex> guard(liveLayersMutex);
    // Kept in the layer as well, so that postPolyphonyChanged can send it without taking the
    // mutex.
    liveSerial = ++lastLayerSerial;
    liveLayers[this] = liveSerial;
}

void VorLayer::unregisterLiveLayer()
{
    std::lock_guard<std::mutex> guard(liveLayersMutex);
    liveLayers.erase(this);
}

void VorLayer::postPolyphonyChanged()
{
    // The serial travels as a number inside the pointer argument and is never dereferenced.
    Vudarar::runOnUiThread(getOwner(), &VorLayer::polyphonyChangedOnUiThread, this, reinterpret_cast<void*>(liveSerial));
}

void VorLayer::polyphonyChangedOnUiThread(void* layer, void* serial)
{
    // This pointer may belong to a destroyed layer, so until the lookup succeeds it serves only as
    // a map key.
    auto* self = static_cast<VorLayer*>(layer);
    {
        std::lock_guard<std::mutex> guard(liveLayersMutex);
        const auto found = liveLayers.find(self);
        // If the layer with serial 3 is gone and a new one with serial 4 sits at its address, a
        // call queued with 3 ends here.
        if (found == liveLayers.end() || found->second != reinterpret_cast<std::uintptr_t>(serial))
            return;
    }
    // Fired after the lock is released, since a listener that creates or destroys a layer would
    // otherwise block on the same mutex.
    if (self->events != nullptr)
        self->events->layerPolyphonyChanged.fire(self);
}

// ---- Modulation processor

VorLayer::VorLayerModulationProcessor::VorLayerModulationProcessor(VorLayer* layer)
    : Vudarar::ModulationTarget(kNumLayerParameters), layer(layer)
{
}

void VorLayer::VorLayerModulationProcessor::setModulationValue(int parameter, float value)
{
    if (parameter < 0 || parameter >= kNumLayerParameters)
        return;
    Vudarar::ModulationTarget::setModulationValue(parameter, value);
    layer->setModulatedValue(parameter, value);
    if (parameter != kBypassParameter)
        return;
    // The bypass parameter reads as an "on" switch: a value at or below the threshold bypasses the
    // layer.
    const bool bypass = value <= kSwitchThreshold;
    if (bypass != layer->isBypassed())
        layer->setBypassed(bypass);
}

float VorLayer::VorLayerModulationProcessor::getParameterValue(int parameter)
{
    return parameter >= 0 && parameter < kNumLayerParameters ? layer->getParameter(parameter) : 0.0f;
}
