/*
 * Carries what module kinds share: parameters, voices, owners, the optional feedback module and
 * the uid. A set parameter goes to the framework and the mirror and leaves a dirty bit;
 * processControlRate later flushes those bits into the active voices before updating them. Users
 * of the voice manager or the mirror hold a VoiceManagerLease, and whoever replaces either one
 * publishes the new object, waits for the lease holders and then deletes the old one. Changes to
 * voices that are reached without a lease run under ScopedProcessingSuspension. Level, owner, seal
 * and load calls pass on to the feedback module.
 */
#include "engine/model/VorPlugin.h"

#include "engine/content/TempoSyncDivisions.h"
#include "engine/content/VorProject.h"
#include "engine/host/PluginEvents.h"
#include "engine/model/registry/BuiltInPluginRecords.h"
#include "engine/model/IVorLayer.h"
#include "engine/model/registry/PluginFactories.h"
#include "framework/events/AsyncRunnableQueue.h"
#include "framework/events/HostQueues.h"
#include "framework/platform/PlatformUtilities.h"
#include "framework/plugin/StructureLock.h"
#include "framework/plugin/VstPlugin.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

namespace {

// Null until a hook is installed; releaseScriptObject then does nothing.
std::atomic<VorPlugin::ScriptObjectHook> scriptObjectHook { nullptr };

constexpr int kMaskWordBits = Vudarar::InternalPlugin::kMaskWordBits;
constexpr int kFirstWideParameter = Vudarar::InternalPlugin::kMaxTrackedParameters;

PluginEvents* eventsOf(IVorInstrument* instrument) { return instrument != nullptr ? instrument->getEngineEvents() : nullptr; }

IVorInstrument::UidRegistry* registryOf(IVorInstrument* instrument)
{
    return instrument != nullptr ? instrument->getUidRegistry() : nullptr;
}

void releaseScriptObject(VorPlugin* module)
{
    if (VorPlugin::ScriptObjectHook hook = scriptObjectHook.load(std::memory_order_acquire))
        hook(module);
}

} // namespace

// Raw and voice-modulated parameter values for scripts, and the dirty bits of
// parameters beyond the framework's two mask words.
struct VorPlugin::ParameterMirror {
    // The word count rounds up: one parameter past the framework's tracked ones needs one word,
    // kMaskWordBits of them still one, and one more needs a second.
    explicit ParameterMirror(std::size_t count)
        : size(count)
        , values(new std::atomic<float>[count])
        , numWideWords(count > static_cast<std::size_t>(kFirstWideParameter)
                           ? (count - kFirstWideParameter + kMaskWordBits - 1) / kMaskWordBits
                           : 0)
        , wideDirty(new std::atomic<std::uint64_t>[numWideWords])
    {
        // Filled by hand, because the arrays are created without initial values.
        for (std::size_t i = 0; i < size; ++i)
            values[i].store(0.0f, std::memory_order_relaxed);
        for (std::size_t w = 0; w < numWideWords; ++w)
            wideDirty[w].store(0, std::memory_order_relaxed);
    }

    // Fixed for the object's life. A resize publishes a new mirror, so a lease holder can test a
    // slot against this size and then use it.
    const std::size_t size;
    const std::unique_ptr<std::atomic<float>[]> values;
    const std::size_t numWideWords;
    const std::unique_ptr<std::atomic<std::uint64_t>[]> wideDirty;
};

// What a queued refresh request holds: expires with the module.
class VorPlugin::LifeToken {
public:
    explicit LifeToken(VorPlugin* module) : module(module) {}
    VorPlugin* const module;
};

namespace {

// Wraps a closure as a Runnable, the form the host queue takes.
class RefreshRequest : public Vudarar::Runnable {
public:
    explicit RefreshRequest(std::function<void()> refresh) : refresh(std::move(refresh)) {}
    void run() override { refresh(); }

private:
    std::function<void()> refresh;
};

} // namespace

// The release store pairs with the acquire load in releaseScriptObject, so whatever was set up
// before the hook is visible to the thread that calls it.
void VorPlugin::installScriptObjectHook(ScriptObjectHook hook) { scriptObjectHook.store(hook, std::memory_order_release); }

// Accepts a null instrument: project, events and registry are then null, and the methods that use
// them test for that or fall back to defaults.
VorPlugin::VorPlugin(IVorInstrument* instrument, const std::string& uid)
    : Vudarar::InternalPlugin(eventsOf(instrument), registryOf(instrument), uid)
{
    ownerInstrument = instrument;
    project = instrument != nullptr ? instrument->getProject() : nullptr;
    events = eventsOf(instrument);
    bypassModulation = std::make_unique<VorBypassModulationProcessor>(this);
    lifeToken = std::make_shared<LifeToken>(this);
    // An empty mirror stands in until resizeParameters publishes one with slots; meanwhile reads
    // give 0 and writes are dropped.
    parameterMirror.store(new ParameterMirror(0), std::memory_order_release);
}

// The order matters: the script object goes while the module is still whole, the token expires so
// that queued refreshes find nothing, and the voices are removed before the mirror they write
// through setModulatedValue.
VorPlugin::~VorPlugin()
{
    releaseScriptObject(this);
    lifeToken.reset();
    replaceVoiceManager(nullptr);
    // Normally gone with unregisterFromOwner; a module deleted directly still ends its own.
    if (VorPlugin* feedback = customFeedbackPlugin.exchange(nullptr, std::memory_order_acq_rel))
        feedback->destroy();
    bypassModulation->removeAllLinks();
    delete parameterMirror.exchange(nullptr, std::memory_order_acq_rel);
    delete timeDivManager.exchange(nullptr, std::memory_order_acq_rel);
}

// ---- Lifecycle

void VorPlugin::unregisterFromOwner()
{
    if (ownerInstrument != nullptr)
        ownerInstrument->unregisterPlugin(this);
    if (VorPlugin* feedback = getCustomFeedbackPlugin()) {
        // Copied now, because the removal event fires after the feedback module is destroyed.
        const std::string feedbackUid = feedback->getUid();
        {
            // Clearing the pointer and relinking the voices happen as one step for the renderer.
            // The scope closes before the destroy, when no relinked voice refers to the module.
            ScopedProcessingSuspension suspension(ownerInstrument);
            customFeedbackPlugin.store(nullptr, std::memory_order_release);
            relinkActiveFeedbackVoices();
        }
        feedback->destroy();
        if (events != nullptr)
            events->pluginRemoved.fire(feedbackUid);
    }
    Vudarar::InternalPlugin::unregisterFromOwner();
}

void VorPlugin::start()
{
    Vudarar::InternalPlugin::start();
    const VorPluginInfo* info = getPluginInfo();
    // The flags are copied out of the record once here.
    receivesMidi = info->hasFlag(VorPluginFlags::kReceivesMidi);
    transportAware = info->hasFlag(VorPluginFlags::kTransportAware);
    if (info->hasFlag(VorPluginFlags::kHostEvents) && events != nullptr)
        subscribe(events->editorTick, [this] { onHostEvent(); });
}

// Callbacks, script object and view go first, since they can reach into the module; the voices go
// next, and the framework's own stop comes last.
void VorPlugin::stop()
{
    releaseCallbacks();
    releaseScriptObject(this);
    closeView();
    replaceVoiceManagerWith(nullptr);
    Vudarar::InternalPlugin::stop();
}

void VorPlugin::suspend()
{
    Vudarar::VoiceManagerLease lease(this);
    if (!lease)
        return;
    lease->resetVoices();
    // The idle voices too: the next note after the instance is prepared again finds no state of
    // the notes before, whichever voice it takes.
    const std::uint32_t active = lease->getNumActiveVoices();
    for (std::size_t p = 0; p < lease->getPoolSize(); ++p) {
        Vudarar::IVoice* voice = lease->getPooledVoice(p);
        bool playing = false;
        // Voices found active were already reset by resetVoices above, so the scan leaves the idle
        // ones for the direct reset.
        for (std::uint32_t i = 0; i < active && !playing; ++i)
            playing = lease->getActiveVoice(i) == voice;
        if (voice != nullptr && !playing)
            voice->reset();
    }
}

void VorPlugin::resume()
{
    Vudarar::VoiceManagerLease lease(this);
    if (lease)
        lease->resetVoicesAux();
}

void VorPlugin::playbackStarted()
{
    if (shouldClearOnTransportStart())
        clearVoicesOnTransport();
}

void VorPlugin::playbackStopped()
{
    if (shouldClearOnTransportStop())
        clearVoicesOnTransport();
}

void VorPlugin::clearVoicesOnTransport()
{
    forEachVoice([](VorVoice* voice) { voice->clear(); });
}

void VorPlugin::setSampleRate(float rate)
{
    forEachVoice([rate](VorVoice* voice) { voice->setSampleRate(rate); });
}

void VorPlugin::setBlockSize(std::int32_t size)
{
    forEachVoice([size](VorVoice* voice) { voice->setBlockSize(size); });
}

std::uint32_t VorPlugin::getControlPeriod()
{
    return project != nullptr ? static_cast<std::uint32_t>(project->controlRate) : kDefaultControlPeriod;
}

float VorPlugin::getControlPeriodInverse()
{
    return project != nullptr ? project->controlRateInverse : kDefaultControlPeriodInverse;
}

std::string VorPlugin::getPath() { return getPluginInfo()->key; }

std::string VorPlugin::getPluginName(bool) { return getPluginInfo()->displayName; }

// ---- Parameters

void VorPlugin::resizeParameters(int count)
{
    // Voices read the values while they start: none may run while the values move.
    const bool hadVoices = peekVoiceManager() != nullptr;
    // Voices are dropped here and rebuilt below when there were some; a module that has none yet,
    // as during construction, does not gain them by resizing.
    if (hadVoices)
        replaceVoiceManagerWith(nullptr);
    Vudarar::InternalPlugin::resizeParameters(count);
    // A negative count becomes 0, and the mirror gets at least as many slots as the framework
    // reports: a request for 3 with 5 reported gives 5.
    publishParameterMirror(std::max(static_cast<std::size_t>(std::max(count, 0)), getParameterCount()));
    if (hadVoices)
        recreateVoiceManager();
}

// Replaces the mirror in the order fill, publish, wait, merge, delete. Setters arriving after the
// exchange use the new mirror, and those that loaded the old one hold a lease, so the wait
// outlasts them.
void VorPlugin::publishParameterMirror(std::size_t count)
{
    auto* next = new ParameterMirror(count);
    for (std::size_t i = 0; i < count; ++i)
        next->values[i].store(getParameter(static_cast<int>(i)), std::memory_order_relaxed);
    ParameterMirror* previous = parameterMirror.exchange(next, std::memory_order_acq_rel);
    waitForVoiceManagerUsers();
    if (previous == nullptr)
        return;
    // No setter holds the old mirror any more: carry over the bits it took.
    const std::size_t words = std::min(previous->numWideWords, next->numWideWords);
    // Or-ed in rather than stored, because a setter may already have marked bits in the new
    // mirror. When the new one has fewer words, the bits of the parameters that are gone are
    // dropped.
    for (std::size_t w = 0; w < words; ++w)
        next->wideDirty[w].fetch_or(previous->wideDirty[w].load(std::memory_order_acquire), std::memory_order_acq_rel);
    delete previous;
}

// The default for kinds without rows of their own: an empty table finds no index, so each lookup
// moves on to the base rows.
const VorParameterTable& VorPlugin::getParameterTable()
{
    static const VorParameterTable kNoRows;
    return kNoRows;
}

const VorParameterTable& VorPlugin::getBaseParameterTable()
{
    // Row 0 stands for kBypassParameter and the others follow it in order.
    static constexpr VorParameterTable kTable(kBypassParameter, kBaseRows);
    return kTable;
}

const VorParameterRow* VorPlugin::findParameterRow(int index)
{
    // The kind's own table is asked first, so its row hides a base row for the same index.
    if (const VorParameterRow* own = getParameterTable().find(index))
        return own;
    return getBaseParameterTable().find(index);
}

// The text names the bypass, not the module: a high value means the module is active and reads
// "OFF".
std::string VorPlugin::bypassText(float value) { return value >= kSwitchThreshold ? "OFF" : "ON"; }

std::string VorPlugin::tempoSyncText(float value) { return value > kSwitchThreshold ? "ON" : "OFF"; }

const VorPluginInfo* VorPlugin::builtInRecordOrEmpty(const char* tag)
{
    // Stands in for an unknown tag with empty texts, no flags and no load, so callers can use the
    // result without a null test. It is static because the pointer is handed out.
    static const VorPluginInfo kMissing { "", "", "", 0, 0, 0.0f };
    const VorPluginInfo* info = Vor::findBuiltInPluginInfo(tag);
    return info != nullptr ? info : &kMissing;
}

std::string VorPlugin::getParameterName(int index)
{
    const VorParameterRow* row = findParameterRow(index);
    return row != nullptr ? VorParameterTable::nameOf(*row, *this, index) : std::string();
}

float VorPlugin::getParameterDefault(int index)
{
    if (const VorParameterRow* row = findParameterRow(index))
        return row->defaultValue;
    return Vudarar::InternalPlugin::getParameterDefault(index);
}

int VorPlugin::getParameterNumSteps(int index)
{
    if (const VorParameterRow* row = findParameterRow(index))
        return row->numSteps;
    return Vudarar::InternalPlugin::getParameterNumSteps(index);
}

int VorPlugin::getParameterType(int index)
{
    constexpr int kContinuousType = 0;
    constexpr int kSteppedType = 1;
    constexpr int kTwoStateType = 2;
    const int steps = getParameterNumSteps(index);
    // Zero steps means continuous, one step means two states, and a larger count such as 11 means
    // stepped.
    if (steps == 0)
        return kContinuousType;
    return steps == 1 ? kTwoStateType : kSteppedType;
}

std::pair<float, float> VorPlugin::getParameterRange(int index)
{
    const VorParameterRow* row = findParameterRow(index);
    return row != nullptr ? VorParameterTable::rangeOf(*row, *this, index)
                          : Vudarar::InternalPlugin::getParameterRange(index);
}

float VorPlugin::normalizeParameterValue(int index, float value)
{
    const VorParameterRow* row = findParameterRow(index);
    // A row without its own function uses the framework's normalisation, even when it gives a
    // range.
    if (row != nullptr && row->normalizeFunction != nullptr)
        return row->normalizeFunction(*this, index, value);
    return Vudarar::InternalPlugin::normalizeParameterValue(index, value);
}

std::string VorPlugin::getParameterDisplay(int index, float value)
{
    // A row that shows its value as the base does yields no text and continues to the plain
    // display, as a parameter without a row does.
    if (const VorParameterRow* row = findParameterRow(index))
        if (std::optional<std::string> text = VorParameterTable::textOf(*row, *this, index, value))
            return *text;
    return plainParameterDisplay(index, value);
}

void VorPlugin::setParameter(int index, float value)
{
    const float raw = value;
    // A dirty bit is set just for a parameter the framework holds, because the flush reads the
    // value back through getParameter. The mirror can have more slots than that.
    const bool stored = index >= 0 && static_cast<std::size_t>(index) < getParameterCount();
    Vudarar::InternalPlugin::setParameter(index, value);
    // A sleeping layer wakes to hear any change to one of its modules.
    if (ownerLayer != nullptr)
        ownerLayer->wakeFromSleep();
    if (index >= 0) {
        // The lease keeps the loaded mirror alive, as publishParameterMirror waits for lease
        // holders before deleting. The block ends it before the layer is told.
        Vudarar::VoiceManagerLease lease(this);
        ParameterMirror* mirror = parameterMirror.load(std::memory_order_acquire);
        const auto slot = static_cast<std::size_t>(index);
        if (mirror != nullptr && slot < mirror->size) {
            mirror->values[slot].store(raw, std::memory_order_relaxed);
            if (stored && index >= kFirstWideParameter) {
                // Counts from the first parameter beyond the framework's masks. With 64-bit words,
                // offset 70 is bit 6 of word 1. The bit is set after the value is stored, so a
                // flush that takes the bit also sees that store.
                const std::size_t bit = slot - kFirstWideParameter;
                mirror->wideDirty[bit / kMaskWordBits].fetch_or(std::uint64_t { 1 } << (bit % kMaskWordBits),
                                                                std::memory_order_acq_rel);
            }
        }
    }
    if (ownerLayer != nullptr)
        ownerLayer->setParametersChanged();
}

// The framework's flush comes first; the words kept in the mirror cover the parameters above it.
void VorPlugin::flushDirtyParameters()
{
    Vudarar::InternalPlugin::flushDirtyParameters();
    applyWideDirtyParameters();
}

void VorPlugin::applyWideDirtyParameters()
{
    Vudarar::VoiceManagerLease lease(this);
    ParameterMirror* mirror = parameterMirror.load(std::memory_order_acquire);
    if (mirror == nullptr)
        return;
    for (std::size_t w = 0; w < mirror->numWideWords; ++w) {
        // Reads and clears the word in one step, so a bit set from here on stays for the next
        // flush instead of being lost.
        std::uint64_t bits = mirror->wideDirty[w].exchange(0, std::memory_order_acq_rel);
        while (bits != 0) {
            const int bit = __builtin_ctzll(bits);
            // Drops the lowest set bit, the one just found: 0b1100 becomes 0b1000. The loop
            // condition keeps zero away from __builtin_ctzll, whose result is undefined for it.
            bits &= bits - 1;
            const int index = kFirstWideParameter + static_cast<int>(w) * kMaskWordBits + bit;
            // Fetches the current value, so several changes since the last flush reach the voices
            // as one, with the latest value.
            applyParameter(index, getParameter(index));
        }
    }
}

void VorPlugin::filterParameterValue(int index, float& value)
{
    if (index != kBypassParameter)
        return;
    // Snaps the bypass parameter to one of two values; the threshold itself counts as bypassed.
    // Other parameters pass unchanged.
    const bool bypass = value <= kSwitchThreshold;
    value = bypass ? kBypassedValue : kActiveValue;
    // Voices are told of a change and not of a repeated value.
    if (bypass != isBypassed())
        setBypassed(bypass);
}

void VorPlugin::applyParameter(int index, float value)
{
    Vudarar::VoiceManagerLease lease(this);
    Vudarar::IVoiceManager* manager = lease.get();
    if (index == kTempoSyncParameter) {
        const bool on = value > kSwitchThreshold;
        // Acts on a change of state: moving the value while it stays above the threshold neither
        // touches the voices nor calls tempoSyncChanged.
        if (on != isTempoSync()) {
            tempoSync.store(on, std::memory_order_relaxed);
            forEachActiveVoice([on](VorVoice* voice) { voice->setTempoSync(on); });
            tempoSyncChanged();
        }
    }
    const std::uint32_t count = manager != nullptr ? manager->getNumActiveVoices() : 0;
    // Without voices there is nothing to modulate the value, so the mirror takes it directly.
    if (count == 0) {
        setModulatedValue(index, value);
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        auto* voice = static_cast<VorVoice*>(manager->getActiveVoice(i));
        // A voice whose parameter is modulated keeps its modulated value, and one that already
        // holds this value needs no call.
        if (voice == nullptr || voice->isParameterModulated(index) || voice->getModulationValue(index) == value)
            continue;
        voice->storeValue(index, value);
        voice->setParameter(index, value);
        // Each voice may hold its own value, but the mirror has one slot; it follows the newest
        // voice, whatever the order of this loop.
        if (isNewestVoice(voice, manager))
            setModulatedValue(index, value);
    }
}

float VorPlugin::getModulatedParameter(int index) const
{
    // Answered from the flag rather than the mirror, because bypass modulation changes the flag
    // without writing a mirror value.
    if (index == kBypassParameter)
        return isBypassed() ? kBypassedValue : kActiveValue;
    if (index < 0)
        return 0.0f;
    Vudarar::VoiceManagerLease lease(this);
    const ParameterMirror* mirror = parameterMirror.load(std::memory_order_acquire);
    const auto slot = static_cast<std::size_t>(index);
    return mirror != nullptr && slot < mirror->size ? mirror->values[slot].load(std::memory_order_relaxed) : 0.0f;
}

void VorPlugin::setModulatedValue(int index, float value)
{
    if (index < 0)
        return;
    Vudarar::VoiceManagerLease lease(this);
    ParameterMirror* mirror = parameterMirror.load(std::memory_order_acquire);
    const auto slot = static_cast<std::size_t>(index);
    if (mirror != nullptr && slot < mirror->size)
        mirror->values[slot].store(value, std::memory_order_relaxed);
}

// The order decides what a period sees: tempo and changed parameters reach the voices before their
// update. Bypass modulation is applied after it, so a change made there affects the update from
// the next period on. Parameters are flushed while bypassed too, which keeps the voices current
// for when the bypass ends. The feedback module follows its owner.
void VorPlugin::processControlRate()
{
    if (isTempoSync() && isHostPlaying()) {
        const float tempo = getTempo();
        forEachActiveVoice([tempo](VorVoice* voice) { voice->setTempo(tempo); });
    }
    flushDirtyParameters();
    if (!isBypassed())
        forEachActiveVoice([](VorVoice* voice) { voice->update(); });
    bypassModulation->applyModulations();
    if (VorPlugin* feedback = getCustomFeedbackPlugin())
        feedback->processControlRate();
}

bool VorPlugin::isHostPlaying() const
{
    const Vudarar::VstPlugin* host = getHost();
    return host != nullptr && host->isTransportPlaying();
}

void VorPlugin::renderSubBlockReplacing(float** inputs, float** outputs, int start, int length)
{
    renderVoices(inputs, outputs, start, length, true);
}

void VorPlugin::renderSubBlock(float** inputs, float** outputs, int start, int length)
{
    renderVoices(inputs, outputs, start, length, false);
}

// Shared by both render calls. Without a voice manager it returns false and leaves the outputs as
// they are. The adding path returns the manager's answer, while the replacing path derives one
// from the voices still active afterwards.
bool VorPlugin::renderVoices(float** inputs, float** outputs, int start, int length, bool replacing)
{
    Vudarar::VoiceManagerLease lease(this);
    if (!lease)
        return false;
    if (!replacing)
        return lease->processVoices(inputs, outputs, start, length);
    lease->processReplacing(inputs, outputs, start, length);
    return lease->getNumActiveVoices() != 0;
}

// ---- MIDI

void VorPlugin::noteOn(int channel, int note, int velocity)
{
    startVoice(static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity), static_cast<std::uint8_t>(channel),
               nullptr);
}

void VorPlugin::noteOff(int channel, int note, int velocity)
{
    Vudarar::VoiceManagerLease lease(this);
    if (lease)
        lease->noteOff(static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity),
                       static_cast<std::uint8_t>(channel));
}

void VorPlugin::allNotesOff(int channel)
{
    Vudarar::VoiceManagerLease lease(this);
    if (lease)
        lease->allNotesOff(static_cast<std::uint8_t>(channel));
}

void VorPlugin::pitchBend(int channel, float value)
{
    Vudarar::VoiceManagerLease lease(this);
    if (lease)
        lease->pitchBend(static_cast<std::uint8_t>(channel), value);
}

// ---- Voices

void VorPlugin::setBypassed(bool bypass)
{
    // Stored before the voices are told, as updateVoicesBypass reads the flag back.
    bypassed.store(bypass, std::memory_order_relaxed);
    updateVoicesBypass();
}

void VorPlugin::updateVoicesBypass()
{
    const bool bypass = isBypassed();
    forEachActiveVoice([bypass](VorVoice* voice) { voice->setBypassed(bypass); });
}

// The argument is built first, so the old voices stay in place until their successor is complete.
void VorPlugin::recreateVoiceManager() { replaceVoiceManagerWith(createVoiceManager()); }

bool VorPlugin::needsSuspensionForVoiceChanges() const
{
    // In these three cases voices are reached through a layer or a feedback link, and waiting for
    // lease holders alone would not cover them.
    return ownerLayer != nullptr || feedbackOwner != nullptr || getCustomFeedbackPlugin() != nullptr;
}

// Takes ownership of `next`, which may be null to leave the module without voices. The old manager
// is unlinked, its users are waited for, and then it is deleted; deleting before the wait could
// free voices a lease holder is still using.
void VorPlugin::replaceVoiceManagerWith(std::unique_ptr<Vudarar::IVoiceManager> next)
{
    // A layer's render walks its modules' voices as children of its own, and feedback
    // voices are reached from the owner's voices: neither goes through this count.
    ScopedProcessingSuspension suspension(needsSuspensionForVoiceChanges() ? ownerInstrument : nullptr);
    Vudarar::IVoiceManager* previous = exchangeVoiceManager(next.release());
    waitForVoiceManagerUsers();
    // The stamp belonged to a voice of the old manager; 0 stands for no voice, as in
    // noteVoiceReleased.
    newestVoiceStamp.store(0, std::memory_order_relaxed);
    delete previous;
}

Vudarar::IVoice* VorPlugin::startVoice(std::uint8_t note, std::uint8_t velocity, std::uint8_t channel,
                                       Vudarar::IVoice* listener)
{
    Vudarar::VoiceManagerLease lease(this);
    return lease ? lease->startVoice(note, velocity, channel, listener) : nullptr;
}

void VorPlugin::stopVoiceOf(Vudarar::IVoice* voice)
{
    Vudarar::VoiceManagerLease lease(this);
    // The voice is identified to the manager by its note and channel, not by its pointer, and
    // released with velocity 0.
    if (lease && voice != nullptr)
        lease->noteOff(voice->getNote(), 0, voice->getChannel());
}

void VorPlugin::setSustain(int channel, bool on)
{
    Vudarar::VoiceManagerLease lease(this);
    if (lease)
        lease->setSustain(static_cast<std::uint8_t>(channel), on);
}

void VorPlugin::stopAllVoices(bool immediately)
{
    Vudarar::VoiceManagerLease lease(this);
    if (lease)
        lease->stopAllVoices(immediately);
}

bool VorPlugin::isNewestVoice(const Vudarar::IVoice* voice, const Vudarar::IVoiceManager* manager) const
{
    // With no manager or no active voice there is no rival, so the voice counts as newest;
    // otherwise its stamp must match the recorded one.
    return manager == nullptr || manager->getNumActiveVoices() == 0
        || voice->getStartStamp() == newestVoiceStamp.load(std::memory_order_relaxed);
}

void VorPlugin::noteVoiceStarted(const Vudarar::IVoice* voice)
{
    newestVoiceStamp.store(voice->getStartStamp(), std::memory_order_relaxed);
}

void VorPlugin::noteVoiceReleased(const Vudarar::IVoice* voice)
{
    // The release of an older voice leaves the newest one unchanged.
    if (voice->getStartStamp() != newestVoiceStamp.load(std::memory_order_relaxed))
        return;
    std::uint32_t newest = 0;
    Vudarar::VoiceManagerLease lease(this);
    if (lease) {
        const std::uint32_t count = lease->getNumActiveVoices();
        for (std::uint32_t i = 0; i < count; ++i) {
            const Vudarar::IVoice* other = lease->getActiveVoice(i);
            // The released voice may still be listed as active, so it is left out. With stamps 5,
            // 7 and 9 and the release of 9, the result is 7; with no other voice it is 0.
            if (other != nullptr && other != voice)
                newest = std::max(newest, other->getStartStamp());
        }
    }
    newestVoiceStamp.store(newest, std::memory_order_relaxed);
}

std::int64_t VorPlugin::getMaxVoices() const
{
    if (project == nullptr)
        return VorProject::kDefaultPolyphonyScaling * VorProject::kDefaultMaxPolyphony;
    // The project's polyphony times its scaling: a polyphony of 64 scaled by 2 gives 128.
    return project->voiceManagerPolyphonyScaling * project->maxPolyphony;
}

std::int64_t VorPlugin::getMaxPolyphony() const
{
    return project != nullptr ? project->maxPolyphony : VorProject::kDefaultMaxPolyphony;
}

std::int64_t VorPlugin::getMaxLinuxPolyphony() const
{
    return project != nullptr ? project->maxLinuxPolyphony : VorProject::kDefaultMaxLinuxPolyphony;
}

std::size_t VorPlugin::getVoicePoolSize() const
{
    // A per-voice module needs a pool for the full voice limit, held to at least one; the global
    // levels use a single voice.
    if (getProcessingLevel() == kPerVoiceLevel)
        return static_cast<std::size_t>(std::max<std::int64_t>(getMaxVoices(), 1));
    return 1;
}

void VorPlugin::notifyVoicesSettingsChanged()
{
    // Kinds may resize their buffers in settingsChanged: no block may render meanwhile.
    ScopedProcessingSuspension suspension(ownerInstrument);
    forEachVoice([](VorVoice* voice) { voice->settingsChanged(); });
}

void VorPlugin::fadeOutAllVoices(int length)
{
    // Handled apart, since the rate below divides by the length.
    if (length == 0) {
        stopAllVoices(false);
        return;
    }
    // The share of the fade per unit of length: a length of 200 gives 0.005.
    const float rate = 1.0f / static_cast<float>(length);
    forEachActiveVoice([rate](VorVoice* voice) {
        // A voice that is already fading keeps its own rate.
        if (voice->getFadeStep() <= 0.0f)
            voice->setFadeRate(rate);
    });
}

void VorPlugin::startGlobalVoice()
{
    if (getProcessingLevel() == kPerVoiceLevel)
        return;
    Vudarar::VoiceManagerLease lease(this);
    // The global voice is started once; calling this again while it runs changes nothing.
    if (!lease || lease->getNumActiveVoices() != 0)
        return;
    Vudarar::IVoice* voice = lease->startVoice(Vudarar::IVoice::kGlobalVoiceNote, kGlobalVoiceVelocity,
                                               kGlobalVoiceChannel, nullptr);
    // The cast yields null when no voice was started or when it is of another type, and the
    // modulations are then skipped.
    if (auto* moduleVoice = dynamic_cast<VorVoice*>(voice))
        moduleVoice->applyGlobalModulations();
}

Vudarar::ModulationTarget* VorPlugin::getVoiceTarget(int parameter)
{
    // Bypass is handled for the module as a whole; other parameters have no target here.
    return parameter == kBypassParameter ? bypassModulation.get() : nullptr;
}

void VorPlugin::forwardToVoices(float** inputs, int start, int length)
{
    forEachActiveVoice([=](VorVoice* voice) { voice->processWhileBypassed(inputs, start, length); });
}

void VorPlugin::refreshVoicesAfterLoad()
{
    forEachVoice([](VorVoice* voice) { voice->afterProgramLoad(); });
}

// ---- Owners, levels and load

void VorPlugin::setOwnerLayer(IVorLayer* layer)
{
    // Set before the owner instrument, because setOwnerInstrument looks at the layer to resolve a
    // name that begins with the owner marker. A null layer leaves the instrument as it was.
    ownerLayer = layer;
    if (VorPlugin* feedback = getCustomFeedbackPlugin())
        feedback->setOwnerLayer(layer);
    if (layer != nullptr)
        setOwnerInstrument(layer->getLayerPlugin()->getOwnerInstrument());
}

void VorPlugin::setOwnerInstrument(IVorInstrument* instrument)
{
    ownerInstrument = instrument;
    if (VorPlugin* feedback = getCustomFeedbackPlugin())
        feedback->setOwnerInstrument(instrument);
    if (instrument != nullptr)
        instrument->registerPlugin(this);

    const std::string marker(kOwnerUidMarker);
    // A name equal to the bare marker does not count; something must follow it.
    if (instanceName.size() <= marker.size() || instanceName.compare(0, marker.size(), marker) != 0)
        return;
    // A feedback owner takes precedence over the layer, since a feedback module is given its
    // owner's layer too.
    const VorPlugin* owner = feedbackOwner != nullptr ? feedbackOwner
        : ownerLayer != nullptr                       ? ownerLayer->getLayerPlugin()
                                                      : nullptr;
    if (owner != nullptr)
        setUid(owner->getUid() + instanceName.substr(marker.size()));
}

bool VorPlugin::canSetProcessingLevel(int level)
{
    const VorPluginInfo* info = getPluginInfo();
    if (level == kPerVoiceLevel)
        return info->hasFlag(VorPluginFlags::kPerVoiceLevel);
    // Both global levels depend on the same flag; a level outside the three known ones is refused.
    if (level == kGlobalLevel || level == kSecondGlobalLevel)
        return info->hasFlag(VorPluginFlags::kGlobalLevels);
    return false;
}

int VorPlugin::getDefaultProcessingLevel() { return canSetProcessingLevel(kGlobalLevel) ? kGlobalLevel : kPerVoiceLevel; }

bool VorPlugin::isProcessedWhileBypassed() { return getPluginInfo()->hasFlag(VorPluginFlags::kProcessedWhileBypassed); }

bool VorPlugin::canHaveFeedbackPlugin() { return getPluginInfo()->hasFlag(VorPluginFlags::kFeedbackPlugin); }

float VorPlugin::getLoadEstimate()
{
    float load = getPluginInfo()->loadWeight;
    if (VorPlugin* feedback = getCustomFeedbackPlugin())
        load += feedback->getLoadEstimate();
    return load;
}

float VorPlugin::getGlobalLoad() { return getProcessingLevel() == kPerVoiceLevel ? 0.0f : getLoadEstimate(); }

float VorPlugin::getTotalLoad()
{
    float load = getGlobalLoad();
    // getGlobalLoad is 0 for a per-voice module, so nothing is counted twice. An estimate of 0.5
    // at polyphony 8 gives 4.0, while the same module at a global level gives 0.5. Without a layer
    // a per-voice module adds nothing.
    if (ownerLayer != nullptr && getProcessingLevel() == kPerVoiceLevel)
        load += getLoadEstimate() * static_cast<float>(ownerLayer->getPolyphony());
    return load;
}

// Stores the level here and in the feedback module without touching voices that exist;
// setProcessingLevel is the call that also rebuilds them.
void VorPlugin::assignProcessingLevel(int level)
{
    processingLevel.store(static_cast<std::uint8_t>(level), std::memory_order_relaxed);
    if (VorPlugin* feedback = getCustomFeedbackPlugin())
        feedback->assignProcessingLevel(level);
}

void VorPlugin::setProcessingLevel(int level)
{
    if (!canSetProcessingLevel(level) || level == getProcessingLevel())
        return;
    // Assigned before the restart, because the pool size and the start of the global voice depend
    // on the level.
    assignProcessingLevel(level);
    restartVoices(true, true);
    if (ownerInstrument != nullptr)
        ownerInstrument->notifyLayoutChanged();
}

void VorPlugin::restartVoices(bool notifyHook, bool startGlobal)
{
    // The new manager's global voice starts, and the hook runs, while no block renders.
    ScopedProcessingSuspension suspension(ownerInstrument);
    recreateVoiceManager();
    // The feedback module's voices are rebuilt before this module's global voice starts.
    if (VorPlugin* feedback = getCustomFeedbackPlugin())
        feedback->restartVoices(notifyHook, startGlobal);
    // A feedback module gets no global voice here even when asked, as its voices are reached from
    // those of its owner.
    if (startGlobal && getProcessingLevel() != kPerVoiceLevel && feedbackOwner == nullptr)
        startGlobalVoice();
    if (notifyHook)
        voicesRestarted();
}

void VorPlugin::setSealed(bool seal)
{
    sealed = seal;
    if (VorPlugin* feedback = getCustomFeedbackPlugin())
        feedback->setSealed(seal);
}

VorPlugin* VorPlugin::duplicate()
{
    // The nearest owner makes the copy: the feedback owner, then the layer, then the instrument. A
    // module without any of them gives null.
    if (feedbackOwner != nullptr)
        return feedbackOwner->duplicateChild(this);
    if (ownerLayer != nullptr)
        return ownerLayer->duplicateModule(this);
    return ownerInstrument != nullptr ? ownerInstrument->duplicateModule(this) : nullptr;
}

bool VorPlugin::isOwnerLayerCloned() { return ownerLayer != nullptr && !ownerLayer->getClonedFrom().empty(); }

void VorPlugin::refreshParameterValues(bool keepVoices)
{
    if (VorPlugin* feedback = getCustomFeedbackPlugin())
        feedback->refreshParameterValues(keepVoices);
    if (!keepVoices)
        restartVoices(false, true);
    // Runs after the restart, so the mirror ends up with the plain parameter values, whatever the
    // starting voices wrote into it.
    const int count = static_cast<int>(getParameterCount());
    for (int i = 0; i < count; ++i)
        setModulatedValue(i, getParameter(i));
}

void VorPlugin::restartFromRoot()
{
    ScopedProcessingSuspension suspension(ownerInstrument);
    VorPlugin* root = this;
    // Climbs to the module that is nobody's feedback module, as a feedback module's voices hang on
    // those of its owner.
    while (root->feedbackOwner != nullptr)
        root = root->feedbackOwner;
    // Rebuilds the whole chain without starting a voice and without the hook; the root's global
    // voice starts once all is in place, and a per-voice root starts none.
    root->restartVoices(false, false);
    root->startGlobalVoice();
}

void VorPlugin::requestRefreshOnUiThread()
{
    if (Vudarar::isUiThread()) {
        scheduleRefresh();
        return;
    }
    Vudarar::HostRunnableQueue* queue = getHostRunnableQueue();
    if (queue == nullptr)
        return;
    // The request holds a weak token instead of the module, so it may stay in the queue after the
    // module is gone; the lock then fails and nothing runs.
    std::weak_ptr<LifeToken> token = lifeToken;
    queue->post(new RefreshRequest([token] {
        if (std::shared_ptr<LifeToken> alive = token.lock())
            alive->module->scheduleRefresh();
    }));
}

// ---- Custom feedback module

VorPlugin* VorPlugin::createCustomFeedbackPlugin(const std::string& tag)
{
    // A feedback module is refused one of its own, so modules made here form a chain of two at
    // most.
    if (!canHaveFeedbackPlugin() || feedbackOwner != nullptr)
        return nullptr;
    VorPlugin* feedback = Vudarar::GlobalFactory<VorEffect>::getInstance().create(tag, ownerInstrument, std::string());
    if (feedback == nullptr)
        return nullptr;
    // Named before it is attached, because attaching sets the owner instrument, which examines the
    // name for the owner marker.
    feedback->setInstanceName(feedback->getPluginName(false));
    setCustomFeedbackPlugin(feedback);
    return feedback;
}

// Prepares the new module completely, swaps it in, and destroys the old one last. Null removes the
// current module. Passing the current one returns at once, so it is not destroyed while still in
// use.
void VorPlugin::setCustomFeedbackPlugin(VorPlugin* plugin)
{
    VorPlugin* previous = getCustomFeedbackPlugin();
    if (plugin == previous)
        return;
    if (plugin != nullptr) {
        // The owner goes first, so that a "[$]" name takes the owner's uid.
        plugin->feedbackOwner = this;
        plugin->setOwnerLayer(ownerLayer);
        plugin->setOwnerInstrument(ownerInstrument);
        plugin->start();
        // The level must match the owner's before the voices are built in the next step.
        plugin->assignProcessingLevel(getProcessingLevel());
        plugin->restartVoices(true, true);
    }
    {
        // The pointer and the links of the running voices change together, so no block renders
        // with one new and the other old.
        ScopedProcessingSuspension suspension(ownerInstrument);
        customFeedbackPlugin.store(plugin, std::memory_order_release);
        relinkActiveFeedbackVoices();
    }
    if (previous != nullptr) {
        // The new module is already in place, so an exception from destroying the old one ends
        // here.
        try {
            previous->destroy();
        } catch (...) {
        }
    }
}

// Exchanges the pointer and the voice links alone: the incoming module is not prepared and the
// outgoing one is not destroyed, which leaves both to the caller.
void VorPlugin::relinkFeedbackVoices(VorPlugin* plugin)
{
    ScopedProcessingSuspension suspension(ownerInstrument);
    customFeedbackPlugin.store(plugin, std::memory_order_release);
    relinkActiveFeedbackVoices();
}

void VorPlugin::relinkActiveFeedbackVoices()
{
    forEachActiveVoice([](VorVoice* voice) {
        // A voice that is fading out keeps the link it has.
        if (voice->getFadeStep() <= 0.0f)
            voice->relinkFeedbackVoice();
    });
}

void VorPlugin::customFeedbackPluginRemoved(VorPlugin* plugin)
{
    // A report about a module that has already been replaced must not clear its successor.
    if (plugin == nullptr || plugin != getCustomFeedbackPlugin())
        return;
    customFeedbackPlugin.store(nullptr, std::memory_order_release);
    if (ownerInstrument != nullptr)
        ownerInstrument->notifyLayoutChanged();
}

// ---- Uids

bool VorPlugin::setUid(const std::string& newUid)
{
    if (newUid == uid)
        return false;
    // The module and those named after it move in the uid registry: no prepare walks it meanwhile.
    const Vudarar::StructureLock structure(ownerInstrument);
    if (uidRegistry != nullptr) {
        const auto holder = uidRegistry->find(newUid);
        // An entry that holds a null module counts as free; a name held by a module is refused and
        // nothing changes.
        if (holder && *holder != nullptr)
            return false;
    }
    // Copied, as changeUid alters the member. The event fires while the module still carries its
    // old uid.
    const std::string oldUid = uid;
    if (events != nullptr)
        events->pluginRenamed.fire(oldUid, newUid);
    changeUid(newUid, this);
    return true;
}

void VorPlugin::uidChanged()
{
    Vudarar::InternalPlugin::uidChanged();
    if (ownerInstrument != nullptr)
        ownerInstrument->moduleUidChanged(this);
}

// Unlike setUid, makes no check for a holder and fires no rename event. It returns the uid the
// module has afterwards.
const std::string& VorPlugin::moveToUid(const std::string& name)
{
    changeUid(name, this);
    return uid;
}

// Gives up the registry entries of this module and its feedback module, while the uid text stays
// in place for reclaimUids to register again.
void VorPlugin::releaseUids()
{
    unregisterUid(this);
    if (VorPlugin* feedback = getCustomFeedbackPlugin())
        feedback->releaseUids();
}

void VorPlugin::reclaimUids()
{
    // A temporary copy, so the argument does not refer to the member that is being changed.
    changeUid(std::string(uid), this);
    if (VorPlugin* feedback = getCustomFeedbackPlugin())
        feedback->reclaimUids();
}

Vudarar::IBlockSizeBuffers* VorPlugin::getOwnerScratchBuffers() const
{
    return ownerInstrument != nullptr ? ownerInstrument->getScratchBuffers() : nullptr;
}

float** VorPlugin::getOwnerOutputs() const
{
    return ownerInstrument != nullptr ? ownerInstrument->getCurrentOutputs() : nullptr;
}

Vudarar::MainTimer* VorPlugin::getHostMainTimer() const { return Vudarar::getHostMainTimer(getOwner()); }

Vudarar::HostRunnableQueue* VorPlugin::getHostRunnableQueue() const { return Vudarar::getHostRunnableQueue(getOwner()); }

// ---- Bypass modulation

VorPlugin::VorBypassModulationProcessor::VorBypassModulationProcessor(VorPlugin* module)
    : Vudarar::ModulationTarget(1), module(module)
{
}

void VorPlugin::VorBypassModulationProcessor::setModulationValue(int parameter, float value)
{
    if (parameter != kBypassParameter)
        return;
    Vudarar::ModulationTarget::setModulationValue(parameter, value);
    // Uses the same threshold as filterParameterValue but sets the flag directly, so the stored
    // bypass parameter keeps its value while modulation switches the module.
    const bool bypass = value <= kSwitchThreshold;
    if (bypass != module->isBypassed())
        module->setBypassed(bypass);
}

// The module's own parameter is the value that modulation starts from.
float VorPlugin::VorBypassModulationProcessor::getParameterValue(int parameter) { return module->getParameter(parameter); }

bool VorPlugin::VorBypassModulationProcessor::isParameterBipolar(int parameter)
{
    return module->isParameterBipolar(parameter);
}
