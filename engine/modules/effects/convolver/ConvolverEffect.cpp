/*
 * Runs the convolution effect around its impulse slots: it picks the voice type, prepares impulses
 * from files and parameters, and hands them to the pooled voices. Parameter changes become
 * reaction bits that run at once on the UI thread or at a later timer poll, and these end in
 * setImpulsePath, reloadImpulses or a delayed ImpulseChanger. Preparation and installation run
 * under slotMutex, while the shorter snapshotMutex guards just the slot pointers that displays
 * copy. Where both are needed, slotMutex is taken first. Each installation raises the waveform
 * version, and the display providers and saved state read the slots through getImpulse.
 */
#include "engine/modules/effects/convolver/ConvolverEffect.h"

#include "engine/content/FileSystem.h"
#include "engine/content/VorExpansion.h"
#include "engine/content/VorProject.h"
#include "engine/model/registry/BuiltInPluginRecords.h"
#include "engine/model/IVorInstrument.h"
#include "engine/model/VorTempoSync.h"
#include "engine/modules/effects/convolver/ContentImpulseSource.h"
#include "engine/modules/effects/convolver/ConvolverEffectVoice.h"
#include "engine/modules/effects/EffectGain.h"
#include "engine/modules/sampler/files/AutodetectSampleProvider.h"
#include "engine/modules/sampler/files/RawSampleProvider.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "engine/modules/sampler/SamplerLog.h"
#include "framework/events/ParameterFormatters.h"
#include "framework/platform/AlertService.h"
#include "framework/platform/PlatformUtilities.h"
#include "framework/state/JsonHelpers.h"
#include "framework/state/SettingsTable.h"
#include "framework/ui/EnvelopeSampleProvider.h"
#include "framework/voices/VoiceManager.h"

#include <fmt/format.h>
#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>

namespace Vor {

namespace {

const char* const kFormats[] = { "Single", "Dual" };
constexpr float kDualAbove = 0.5f;
constexpr float kReloadValue = 1.0f;
namespace ConvolverEffectHelpers {
constexpr float kRounding = 0.5f;
constexpr float kPercent = 100.0f;
constexpr float kMiddle = 0.5f;
constexpr float kFull = 1.0f;
} // namespace ConvolverEffectHelpers

// Adding a half before truncation rounds to the nearest choice: 0.2 gives 0 (Single) and 0.8 gives
// 1 (Dual).
int formatOf(float value) { return static_cast<int>(value + ConvolverEffectHelpers::kRounding); }

// The cast truncates rather than rounds, so 0.999 reads "99 %" and 1.0 is needed for "100 %".
std::string convolverPercentText(float value)
{
    return fmt::format("{} %", static_cast<long long>(value * ConvolverEffectHelpers::kPercent));
}

} // namespace

// An exponential map with unity in the middle: 0 gives 2^-1 = 0.5, 0.5 gives 2^0 = 1 and 1 gives
// 2^1 = 2, about 6 dB either way.
float ConvolverEffect::outputGain(float value) { return std::exp2(2.0f * value - 1.0f); }

// Settings and parameters are set up before the timer call is scheduled, because pollReactions can
// lead to a preparation that reads both. Without a host timer no poll is scheduled, so reactions
// posted from other threads stay pending.
ConvolverEffect::ConvolverEffect(IVorInstrument* instrument, const std::string& uid)
    : VorEffect(instrument, uid), convolverSettings(std::make_unique<ConvolverEffectSettings>())
{
    settings = convolverSettings.get();
    resizeParameters(kNumParameters);
    createImpulseChangers();
    reloadSystemImpulses();
    if (Vudarar::MainTimer* timer = getHostMainTimer())
        reactionCall = timer->scheduleCall(this, &ConvolverEffect::pollReactions, 0);
}

ConvolverEffect::~ConvolverEffect()
{
    // Stops the poll first, so no reaction can reach a changer or a slot that is being torn down.
    reactionCall.cancel();
    for (auto& changer : changers)
        changer.reset();
    // The settings object is owned by a member of this class and dies before the base destructor
    // runs, so the shared pointer to it is cleared here.
    settings = nullptr;
}

namespace {

std::string convolverGainText(float value) { return formatGainDb(ConvolverEffect::outputGain(value)); }

} // namespace

// Maps each parameter from kFormat onwards to its name, default and text. A row belongs to a
// parameter by position alone, so a new parameter needs its row at the same place as in the enum.
// The table is built once and returned by reference.
const VorParameterTable& ConvolverEffect::getParameterTable()
{
    using namespace ConvolverEffectHelpers;
    using Table = VorParameterTable;
    using C = ConvolverEffect;
    // Shared starting point for the five time rows; each copies it under its own name, and
    // envelopeTimeText tells them apart by index.
    static constexpr VorParameterRow kTime = row("").shownBy(&Table::member<C, &C::envelopeTimeText>);
    static constexpr VorParameterRow kImpulse = row("").shownBy(&Table::member<C, &C::impulseText>);
    static constexpr VorParameterRow kRows[] = {
        row("Format").choices(kFormats, &formatOf),
        row("Gain").byDefault(kMiddle).shownAs(&convolverGainText),
        row("Unused"),
        row("Unused"),
        row("Unused"),
        row("Curve1"),
        row("Curve2"),
        row("Reload Impulse"),
        row("Stretch").byDefault(kMiddle).shownBy(&Table::member<C, &C::stretchText>),
        kTime.named("Hold Time"),
        kTime.named("Attack Time"),
        kTime.named("Decay Time"),
        kTime.named("Sustain Time").byDefault(kFull),
        row("Sustain").byDefault(kFull).shownAs(&convolverPercentText),
        kTime.named("Release Time").byDefault(kFull),
        row("VoicesReset"),
        kImpulse.named("Impulse1"),
        kImpulse.named("Impulse2"),
    };
    // Compares counts only: two swapped rows would still compile and show the wrong names and
    // texts.
    static_assert(std::size(kRows) == kNumParameters - kFormat, "a row per parameter after the base's");
    static constexpr Table kTable(kFormat, kRows);
    return kTable;
}

std::string ConvolverEffect::stretchText(int, float value)
{
    // Uses the same stretchFactor inputs as the preparation, so the text follows the maxStretch
    // and linearStretch settings as well as the parameter. A factor of 1.5 reads "150 %".
    const ConvolverEffectSettings& s = *convolverSettings;
    const float factor = ConvolverImpulse::stretchFactor(value, s.maxStretch.load(std::memory_order_relaxed),
                                                         s.linearStretch.load(std::memory_order_relaxed));
    return convolverPercentText(factor);
}

// The parameter holds a fraction of a maximum kept in the settings, so 0.25 with a maximum of 2000
// shows the time for 500. An autofit during preparation can replace that maximum, and the text
// then changes although the parameter did not.
std::string ConvolverEffect::envelopeTimeText(int index, float value)
{
    const ConvolverEffectSettings& s = *convolverSettings;
    const std::atomic<float>* maxTime = nullptr;
    switch (index) {
    case kHoldTime: maxTime = &s.holdMaxTime; break;
    case kAttackTime: maxTime = &s.attackMaxTime; break;
    case kDecayTime: maxTime = &s.decayMaxTime; break;
    case kSustainTime: maxTime = &s.sustainMaxTime; break;
    // Release takes the default branch, so any time parameter added to the table needs a case of
    // its own above.
    default: maxTime = &s.releaseMaxTime; break;
    }
    return Vudarar::formatTime(value * maxTime->load(std::memory_order_relaxed));
}

std::string ConvolverEffect::impulseText(int, float value)
{
    return systemImpulses.empty() ? std::string(kNoImpulseText) : VorTempoSync::displayNameFromPath(systemImpulseName(value));
}

// Tells which parameters are baked into the prepared impulse and so need a new preparation to be
// heard. The range test relies on the enum keeping everything from kStretch to kReleaseTime
// contiguous; a parameter inserted between them would count as shaping too.
bool ConvolverEffect::isShapingParameter(int index)
{
    return index == kCurve1 || index == kCurve2 || (index >= kStretch && index <= kReleaseTime);
}

// Stores the value first and then decides what it sets off, because the reactions read parameters
// back through getParameter. It can be called off the UI thread, so file work is left to react and
// shaping changes merely raise a flag.
void ConvolverEffect::setParameter(int index, float value)
{
    VorEffect::setParameter(index, value);
    switch (index) {
    case kFormat:
        // Going to single empties the second slot; going to dual loads nothing by itself, and the
        // slot fills when its impulse parameter or a state sets it.
        if (value <= kDualAbove)
            react(kClearSlot1);
        return;
    case kReloadImpulse:
        // The comparison is exact, so intermediate values such as 0.99 on the way up do not start
        // a reload.
        if (value == kReloadValue)
            react(kReload);
        return;
    case kImpulse1:
    case kImpulse2: {
        const IVorInstrument* owner = getOwnerInstrument();
        // Two cases keep the value without loading anything: the changers are absent while a state
        // is being restored, and an instrument that is loading leaves the choice to
        // refreshVoicesAfterLoad.
        if (changers[index - kImpulse1] != nullptr && !(owner != nullptr && owner->isLoadingState()))
            react(index == kImpulse1 ? kChange0 : kChange1);
        return;
    }
    default:
        break;
    }
    // A drag can send many values, so the change is just marked here and endEdit turns the whole
    // gesture into one reload. With slot 0 empty nothing is marked.
    if (isShapingParameter(index) && occupied[0].load(std::memory_order_relaxed))
        shapingDirty.store(true, std::memory_order_relaxed);
}

// Drops a mark left from before the gesture, so endEdit reloads only if a shaping value was set
// during it.
void ConvolverEffect::beginEdit(int index)
{
    if (isShapingParameter(index))
        shapingDirty.store(false, std::memory_order_relaxed);
}

void ConvolverEffect::endEdit(int index)
{
    // The exchange reads and clears the mark in one step, so a second endEdit without a new change
    // does not prepare the impulses again.
    if (isShapingParameter(index) && shapingDirty.exchange(false, std::memory_order_relaxed))
        react(kReload);
}

// Keeps preparation, which reads files and takes locks, off the calling thread unless that is the
// UI thread. Pending requests are merged as bits: three reload requests before the next poll cause
// one reload.
void ConvolverEffect::react(unsigned reactions)
{
    if (Vudarar::isUiThread()) {
        runReactions(reactions);
        return;
    }
    // Allocation-free hand-over; the UI thread runs it at its next timer tick.
    pendingReactions.fetch_or(reactions, std::memory_order_acq_rel);
}

bool ConvolverEffect::pollReactions(void*&)
{
    // Takes all bits and leaves zero in one atomic step, so a bit posted by another thread
    // meanwhile is kept for the next poll rather than overwritten.
    const unsigned reactions = pendingReactions.exchange(0, std::memory_order_acq_rel);
    if (reactions != 0)
        runReactions(reactions);
    return true;
}

// Carries out merged requests in a fixed order, whatever order they were posted in.
void ConvolverEffect::runReactions(unsigned reactions)
{
    // Cleared before the reload below, so a slot about to be emptied is not prepared once more for
    // nothing.
    if ((reactions & kClearSlot1) != 0)
        setImpulsePath(1, std::string());
    if ((reactions & kReload) != 0)
        reloadImpulses();
    for (int index = 0; index < kNumSlots; ++index) {
        const unsigned bit = index == 0 ? kChange0 : kChange1;
        // Impulse changes are triggered with a delay instead of run here, so turning the parameter
        // through a list does not load every file on the way.
        if ((reactions & bit) != 0 && changers[index] != nullptr)
            changers[index]->trigger(kImpulseChangeDelayMs);
    }
}

// Prepares again from the stored paths, so the slots match the parameters and settings as they are
// at start.
void ConvolverEffect::start()
{
    VorEffect::start();
    reloadImpulses();
}

void ConvolverEffect::setSampleRate(float rate)
{
    // Impulses are prepared at the processing rate, so the rate is known before the voices hear it.
    VorEffect::setSampleRate(rate);
    reloadImpulses();
}

// Builds a voice pool whose voice type fixes the convolver, then fills it with the current
// impulses. Holding slotMutex throughout keeps a slot from being replaced between building the
// pool and filling it; such a change would reach the old pool and be missing from the new one.
std::unique_ptr<Vudarar::IVoiceManager> ConvolverEffect::createVoiceManager()
{
    using namespace fftconvolver;
    std::lock_guard<std::mutex> lock(slotMutex);
    const ConvolverEffectSettings& s = *convolverSettings;
    const bool direct = s.useDirectConvolver.load(std::memory_order_relaxed);
    const int outputs = getNumOutputs();
    const std::size_t pool = getVoicePoolSize();
    // The argument is a null pointer used just for its type, which lets one lambda build every
    // voice variant. It is never dereferenced.
    const auto make = [&](auto* tag) -> std::unique_ptr<Vudarar::IVoiceManager> {
        using V = std::remove_pointer_t<decltype(tag)>;
        // Raised only while the voices are being constructed, and lowered again before impulses
        // are handed out.
        buildingPool = true;
        std::unique_ptr<Vudarar::IVoiceManager> manager = std::make_unique<Vudarar::VoiceManager<V>>(this, outputs, pool);
        buildingPool = false;
        for (int index = 0; index < kNumSlots; ++index) {
            // The new manager is still local, so notifyVoices could not reach it; filled slots are
            // passed on directly and empty ones are skipped.
            if (const Impulse impulse = getImpulse(index))
                changeImpulseOfPool(*manager, impulse, index);
        }
        return manager;
    };
    // Without two stages the background setting has no effect. With the table's defaults (two
    // stages and background on, direct off) the result is the multi-threaded FFT voice, or the
    // plain two-stage FFT voice at per-voice level.
    if (!s.useTwoStagesConvolver.load(std::memory_order_relaxed))
        return direct ? make(static_cast<Voice<DirectConvolver>*>(nullptr))
                      : make(static_cast<Voice<FFTConvolver>*>(nullptr));
    // One voice per note: worker threads per voice would multiply with the pool, so the tail
    // runs on the audio thread there.
    if (!s.useBackgroundThread.load(std::memory_order_relaxed) || getProcessingLevel() == kPerVoiceLevel)
        return direct ? make(static_cast<Voice<TwoStageConvolver<DirectConvolver>>*>(nullptr))
                      : make(static_cast<Voice<TwoStageConvolver<FFTConvolver>>*>(nullptr));
    return direct ? make(static_cast<Voice<MultiThreadedTwoStageConvolver<DirectConvolver>>*>(nullptr))
                  : make(static_cast<Voice<MultiThreadedTwoStageConvolver<FFTConvolver>>*>(nullptr));
}

const VorPluginInfo* ConvolverEffect::getPluginInfo() { return builtInRecord<ConvolverEffect>(); }

bool ConvolverEffect::shouldClearOnTransportStart()
{
    return convolverSettings->clearOnTransportStart.load(std::memory_order_relaxed);
}

bool ConvolverEffect::shouldClearOnTransportStop()
{
    return convolverSettings->clearOnTransportStop.load(std::memory_order_relaxed);
}

// ---- Impulses

const VorExpansion* ConvolverEffect::getMainExpansion() const
{
    const VorProject* project = getProject();
    return project != nullptr ? project->getExpansion(0) : nullptr;
}

// Rebuilds the list that the impulse parameters index into. It is cleared first, so without a
// project, expansion or file system it ends up empty rather than stale.
void ConvolverEffect::reloadSystemImpulses()
{
    systemImpulses.clear();
    const VorExpansion* expansion = getMainExpansion();
    const std::shared_ptr<FileSystem> files = expansion != nullptr ? expansion->getFileSystem() : nullptr;
    if (files == nullptr)
        return;
    const std::string extension(kImpulseExtension);
    files->enumerate(
        [&](const std::string& path) {
            // The size test must come first: for a path shorter than the extension the subtraction
            // would wrap around and compare would throw.
            if (path.size() >= extension.size() &&
                path.compare(path.size() - extension.size(), extension.size(), extension) == 0)
                systemImpulses.push_back(path);
        },
        kImpulseFolder, -1);
    // A parameter value stands for a position in this list, so sorting makes the mapping
    // independent of the order in which the file system lists its files. Adding or removing a file
    // still shifts positions, which the stored paths make up for.
    std::sort(systemImpulses.begin(), systemImpulses.end());
}

// Spreads 0 to 1 evenly over the list and rounds to the nearest entry: with five names, 0.3 gives
// 4 * 0.3 = 1.2 and so entry 1. Values outside the range are clamped to the first or last name.
std::string ConvolverEffect::systemImpulseName(float value) const
{
    if (systemImpulses.empty())
        return kNoImpulseText;
    const float position = static_cast<float>(systemImpulses.size() - 1) * std::clamp(value, 0.0f, 1.0f);
    const auto index = static_cast<std::size_t>(std::nearbyint(position));
    return systemImpulses[std::min(index, systemImpulses.size() - 1)];
}

// Inverse of systemImpulseName: entry 1 of five gives 1 / 4 = 0.25, which maps back to entry 1. A
// name that is not listed gives -1, outside the parameter range, and callers must test for it.
float ConvolverEffect::systemImpulseValue(const std::string& name) const
{
    const auto found = std::find(systemImpulses.begin(), systemImpulses.end(), name);
    if (found == systemImpulses.end())
        return -1.0f;
    // With a single entry the division below would be 0 / 0.
    if (systemImpulses.size() == 1)
        return 0.0f;
    return static_cast<float>(found - systemImpulses.begin()) / static_cast<float>(systemImpulses.size() - 1);
}

// Refuses a backslash in addition to what the containment check refuses, so a path such as "a\b"
// is turned down on every platform.
bool ConvolverEffect::isAcceptedPath(const std::string& path)
{
    return FileSystem::isContainedPath(path) && path.find('\\') == std::string::npos;
}

// Sets the source that later preparations read from in place of the main expansion. Impulses
// already installed stay as they are until they are reloaded. The lock keeps the old source from
// being released while prepareImpulse uses its raw pointer.
void ConvolverEffect::setImpulseSource(std::shared_ptr<ImpulseSampleSource> source)
{
    std::lock_guard<std::mutex> lock(slotMutex);
    impulseSource = std::move(source);
}

// Collects parameters and settings into one plain value, so a preparation works with fixed inputs
// while the user goes on editing. The const_cast is there to call getParameter from a const
// method; nothing is written.
ImpulseShaping ConvolverEffect::currentShaping() const
{
    auto* self = const_cast<ConvolverEffect*>(this);
    const ConvolverEffectSettings& s = *convolverSettings;
    ImpulseShaping shaping;
    shaping.sampleRate = getSampleRate();
    shaping.stretchValue = self->getParameter(kStretch);
    shaping.maxStretch = s.maxStretch.load(std::memory_order_relaxed);
    shaping.linearStretch = s.linearStretch.load(std::memory_order_relaxed);
    shaping.trimValueDB = s.trimValueDB.load(std::memory_order_relaxed);
    shaping.useEnvelope = s.useEnvelope.load(std::memory_order_relaxed);
    shaping.autofitEnvelope = s.autofitEnvelope.load(std::memory_order_relaxed);
    shaping.pitchPreservingStretch = s.pitchPreservingStretch.load(std::memory_order_relaxed);
    shaping.normalizeMode = s.normalizeMode.load(std::memory_order_relaxed);
    shaping.rmsNormalization = s.rmsNormalization.load(std::memory_order_relaxed);
    shaping.attackCurve = self->getParameter(kCurve1);
    shaping.decayReleaseCurve = self->getParameter(kCurve2);
    shaping.holdTime = self->getParameter(kHoldTime);
    shaping.attackTime = self->getParameter(kAttackTime);
    shaping.decayTime = self->getParameter(kDecayTime);
    shaping.sustainTime = self->getParameter(kSustainTime);
    shaping.sustainLevel = self->getParameter(kSustain);
    shaping.releaseTime = self->getParameter(kReleaseTime);
    shaping.holdMaxTime = s.holdMaxTime.load(std::memory_order_relaxed);
    shaping.attackMaxTime = s.attackMaxTime.load(std::memory_order_relaxed);
    shaping.decayMaxTime = s.decayMaxTime.load(std::memory_order_relaxed);
    shaping.sustainMaxTime = s.sustainMaxTime.load(std::memory_order_relaxed);
    shaping.releaseMaxTime = s.releaseMaxTime.load(std::memory_order_relaxed);
    return shaping;
}

// Makes a new impulse for a path and does not return null: a refused path or a missing source
// still yields an object that carries the path, so it can be saved and reported. Callers hold
// slotMutex, which protects impulseSource. Installing the result is left to them.
ConvolverEffect::Impulse ConvolverEffect::prepareImpulse(const std::string& path)
{
    preparations.fetch_add(1, std::memory_order_relaxed);
    auto impulse = std::make_shared<ConvolverImpulse>();
    ImpulseShaping shaping = currentShaping();
    ImpulseSampleSource* source = nullptr;
    std::unique_ptr<ContentImpulseSource> content;
    if (!isAcceptedPath(path)) {
        logSampleProblem("impulse path %s refused: not a relative content path", path.c_str());
    } else if (impulseSource != nullptr) {
        source = impulseSource.get();
    } else if (const VorExpansion* expansion = getMainExpansion()) {
        content = std::make_unique<ContentImpulseSource>(expansion);
        source = content.get();
    }
    // The source is borrowed for this call; a ContentImpulseSource made above is destroyed when
    // the function returns.
    impulse->prepare(path, source, shaping);
    // With autofit, the envelope ranges that come back in shaping are stored as settings, so the
    // time texts and the envelope display use the same maxima as the impulse. The maxima are
    // shared by the slots, so the one prepared last leaves its values.
    if (shaping.useEnvelope && shaping.autofitEnvelope) {
        ConvolverEffectSettings& s = *convolverSettings;
        s.holdMaxTime.store(shaping.holdMaxTime, std::memory_order_relaxed);
        s.attackMaxTime.store(shaping.attackMaxTime, std::memory_order_relaxed);
        s.decayMaxTime.store(shaping.decayMaxTime, std::memory_order_relaxed);
        s.sustainMaxTime.store(shaping.sustainMaxTime, std::memory_order_relaxed);
        s.releaseMaxTime.store(shaping.releaseMaxTime, std::memory_order_relaxed);
    }
    return impulse;
}

// Passes the impulse to the current pool, if there is one. With no pool nothing is lost, because
// createVoiceManager hands out the installed slots when it builds one.
void ConvolverEffect::notifyVoices(const Impulse& impulse, int index)
{
    Vudarar::VoiceManagerLease lease(this);
    if (lease)
        changeImpulseOfPool(*lease.get(), impulse, index);
}

void ConvolverEffect::changeImpulseOfPool(Vudarar::IVoiceManager& manager, const Impulse& impulse, int index)
{
    // The first matching voice gets the impulse in full, and the others are changed with that
    // voice as their model. In a pool of 16 that is one changeImpulse and 15 changeImpulseLike
    // calls. A null impulse empties the slot the same way.
    VoiceWithChangeableImpulse* prepared = nullptr;
    const std::size_t count = manager.getPoolSize();
    for (std::size_t i = 0; i < count; ++i) {
        auto* voice = dynamic_cast<VoiceWithChangeableImpulse*>(manager.getPooledVoice(i));
        if (voice == nullptr)
            continue;
        if (prepared == nullptr) {
            voice->changeImpulse(index, impulse);
            prepared = voice;
        } else {
            voice->changeImpulseLike(index, impulse, *prepared);
        }
    }
}

// Makes an impulse, or null for an empty slot, current for voices and displays. Callers hold
// slotMutex, so two installations cannot interleave and leave voices and snapshot with different
// impulses.
void ConvolverEffect::installImpulse(int index, Impulse impulse)
{
    // Must come before the swap below, after which `impulse` holds the old one.
    notifyVoices(impulse, index);
    {
        std::lock_guard<std::mutex> lock(snapshotMutex);
        impulses[index].swap(impulse);
        // These atomics mirror the slot so that setParameter and getSilenceHoldFrames can read its
        // state without waiting for a lock.
        occupied[index].store(impulses[index] != nullptr, std::memory_order_relaxed);
        impulseFrames[index].store(
            impulses[index] != nullptr ? static_cast<std::int64_t>(impulses[index]->getLength()) : 0,
            std::memory_order_relaxed);
    }
    // Raised after the swap, so a display that notices the new version finds the new impulse in
    // the slot.
    bumpWaveformVersion();
    // The old impulse (now in `impulse`) goes when the last display snapshot lets go of it.
}

// Gives the frames for which the effect can still sound after its input goes silent: the longest
// impulse plus twice the sum of both block sizes. For 48000 frames with blocks of 128 and 1024
// that is 48000 + 2 * 1152 = 50304.
std::int64_t ConvolverEffect::getSilenceHoldFrames()
{
    std::int64_t longest = 0;
    for (const auto& frames : impulseFrames)
        longest = std::max(longest, frames.load(std::memory_order_relaxed));
    const ConvolverEffectSettings& s = getConvolverSettings();
    const std::int64_t blocks = s.shortFFtSize.load(std::memory_order_relaxed) + s.longFFtSize.load(std::memory_order_relaxed);
    return longest + 2 * blocks;
}

// Loads a slot, or empties it for an empty path; an index out of range is ignored. The file is
// read and prepared on the calling thread with slotMutex held, so threads that must not block go
// through react instead.
void ConvolverEffect::setImpulsePath(int index, const std::string& path)
{
    if (index < 0 || index >= kNumSlots)
        return;
    std::lock_guard<std::mutex> lock(slotMutex);
    installImpulse(index, path.empty() ? nullptr : prepareImpulse(path));
}

// Prepares each filled slot again from its own path with the values of now, leaving empty slots
// alone. It calls installImpulse directly, because setImpulsePath would lock the non-recursive
// slotMutex a second time.
void ConvolverEffect::reloadImpulses()
{
    std::lock_guard<std::mutex> lock(slotMutex);
    for (int index = 0; index < kNumSlots; ++index) {
        const Impulse current = getImpulse(index);
        if (current != nullptr)
            installImpulse(index, prepareImpulse(current->getPath()));
    }
}

// Returns a shared copy, so the caller can go on reading the impulse after the slot has been
// replaced. The lock lasts only for the copy, so displays do not wait for a preparation in
// progress.
ConvolverEffect::Impulse ConvolverEffect::getImpulse(int index) const
{
    if (index < 0 || index >= kNumSlots)
        return nullptr;
    std::lock_guard<std::mutex> lock(snapshotMutex);
    return impulses[index];
}

// Also used to put the changers back after a state restore, where their absence had kept impulse
// parameters from loading files.
void ConvolverEffect::createImpulseChangers()
{
    for (int index = 0; index < kNumSlots; ++index)
        changers[index] = std::make_unique<ImpulseChanger>(getHostMainTimer(), this, index);
}

// ---- Displays

namespace {

// The preparation envelope over the display width, from the module's values now.
class ConvolverEnvelopeProvider : public Vudarar::EnvelopeSampleProvider {
public:
    ConvolverEnvelopeProvider(ConvolverEffect* owner, std::size_t numPoints, std::int32_t version)
        : Vudarar::EnvelopeSampleProvider(numPoints, version), owner(owner)
    {
    }

protected:
    SegmentTimes getSegmentTimes() const override
    {
        const ConvolverEffect::ConvolverEffectSettings& s = owner->getConvolverSettings();
        SegmentTimes times;
        times.delay = 0.0f;
        // Each time is the parameter's fraction times its maximum, as in envelopeTimeText. The
        // base class's second and third segments stand for hold and decay here, and there is no
        // delay.
        times.attack = owner->getParameter(ConvolverEffect::kAttackTime) * s.attackMaxTime.load();
        times.second = owner->getParameter(ConvolverEffect::kHoldTime) * s.holdMaxTime.load();
        times.third = owner->getParameter(ConvolverEffect::kDecayTime) * s.decayMaxTime.load();
        times.sustain = owner->getParameter(ConvolverEffect::kSustainTime) * s.sustainMaxTime.load();
        times.release = owner->getParameter(ConvolverEffect::kReleaseTime) * s.releaseMaxTime.load();
        return times;
    }
    float getSustainLevel() const override { return owner->getParameter(ConvolverEffect::kSustain); }
    // The attack bends by the first curve and all other segments by the second, matching
    // attackCurve and decayReleaseCurve in currentShaping.
    float getSegmentShape(int segment, float t) const override
    {
        const int curve = segment == kAttackSegment ? ConvolverEffect::kCurve1 : ConvolverEffect::kCurve2;
        return ConvolverImpulse::variableShaper(t, owner->getParameter(curve));
    }

private:
    ConvolverEffect* owner;
};

// One prepared slot with the envelope applied, interleaved for stereo. It keeps the snapshot it
// was last refreshed with, so a replacement on another thread never frees what it reads.
class ProcessedImpulseProvider : public Vudarar::SampleProvider {
public:
    ProcessedImpulseProvider(ConvolverEffect* owner, int slot) : owner(owner), slot(slot) { refresh(); }

    // Counts interleaved values, not frames: 1000 stereo frames give 2000.
    std::size_t getNumSamples() const override
    {
        return impulse != nullptr ? static_cast<std::size_t>(impulse->getLength()) * channels() : 0;
    }
    float getSample(std::size_t index) const override
    {
        if (impulse == nullptr || index >= getNumSamples())
            return 0.0f;
        if (channels() == 1)
            return impulse->getLeft()[index];
        // Even indices are left and odd ones right, so index 5 is right[2].
        const float* channel = index % 2 == 0 ? impulse->getLeft() : impulse->getRight();
        return channel[index / 2];
    }
    std::int32_t getNumChannels() const override { return static_cast<std::int32_t>(channels()); }
    void refresh() override
    {
        impulse = owner->getImpulse(slot);
        SampleProvider::refresh();
    }

private:
    std::size_t channels() const { return impulse != nullptr && impulse->isStereo() ? 2 : 1; }

    ConvolverEffect* owner;
    int slot;
    ConvolverEffect::Impulse impulse;
};

// The stored file of one slot's impulse: raw data (".mvcr") through the sample file layer, a WAV
// or FLAC data file through the extension-chosen reader. A refresh reloads it in place from the
// slot's impulse now, keeping what it had when the slot is empty or the file does not open.
class FileImpulseProvider : public Vudarar::SampleProvider {
public:
    FileImpulseProvider(ConvolverEffect* owner, const VorExpansion* expansion, int slot)
        : owner(owner), expansion(expansion), slot(slot)
    {
    }

    // Returns whether the file was loaded. The new reader is built aside and replaces `loaded`
    // only on success, which is how a failed refresh keeps the earlier data.
    bool reload()
    {
        const ConvolverEffect::Impulse impulse = owner->getImpulse(slot);
        if (impulse == nullptr || expansion == nullptr)
            return false;
        SampleMetaData* metaData = SampleMetaData::getOrLoad(expansion, impulse->getPath(), true);
        if (metaData == nullptr)
            return false;
        std::unique_ptr<Vudarar::SampleProvider> next = metaData->hasRawData() ? loadRaw(*impulse) : loadDecoded(*metaData);
        if (next == nullptr)
            return false;
        loaded = std::move(next);
        return true;
    }

    std::size_t getNumSamples() const override { return loaded != nullptr ? loaded->getNumSamples() : 0; }
    float getSample(std::size_t index) const override { return loaded != nullptr ? loaded->getSample(index) : 0.0f; }
    std::int32_t getNumChannels() const override { return loaded != nullptr ? loaded->getNumChannels() : 0; }
    void refresh() override
    {
        reload();
        SampleProvider::refresh();
    }

private:
    std::unique_ptr<Vudarar::SampleProvider> loadRaw(const ConvolverImpulse& impulse) const
    {
        auto raw = std::make_unique<RawSampleProvider>();
        return raw->loadFromPath(expansion, impulse.getPath()) != 0 ? std::move(raw) : nullptr;
    }

    // A user's file from the local disk, content through the expansion's file system.
    std::unique_ptr<Vudarar::SampleProvider> loadDecoded(const SampleMetaData& metaData) const
    {
        auto decoded = std::make_unique<AutodetectSampleProvider>();
        if (metaData.isLocalFile())
            return decoded->loadFile(metaData.dataPath) ? std::move(decoded) : nullptr;
        const std::shared_ptr<FileSystem> files = expansion->getFileSystem();
        if (files == nullptr || !decoded->loadFile(*files, metaData.getContentDataPath()))
            return nullptr;
        return decoded;
    }

    // The owner and expansion pointers are borrowed, so a provider must not outlive either of
    // them.
    ConvolverEffect* owner;
    const VorExpansion* expansion;
    int slot;
    std::unique_ptr<Vudarar::SampleProvider> loaded;
};

} // namespace

// A first load that fails gives no provider at all, unlike a failed refresh later on.
std::unique_ptr<Vudarar::SampleProvider> ConvolverEffect::createFileProvider(int slot)
{
    auto provider = std::make_unique<FileImpulseProvider>(this, getMainExpansion(), slot);
    if (!provider->reload())
        return nullptr;
    provider->dataVersion = static_cast<std::int32_t>(getWaveformVersion());
    return provider;
}

// Index 0 is the envelope, followed by one stored file per slot and then one processed impulse per
// slot. With two slots, index 4 gives (4 - 1) % 2 = 1, the processed form of slot 1. Empty slots
// and unknown indices have an empty name.
std::string ConvolverEffect::getName(int index)
{
    if (index == 0)
        return kEnvelopeName;
    if (index < 1 || index >= kNumWaveforms)
        return std::string();
    const Impulse impulse = getImpulse((index - 1) % kNumSlots);
    if (impulse == nullptr)
        return std::string();
    return index <= kNumSlots ? impulse->getPath() : impulse->getPath() + kProcessedSuffix;
}

std::unique_ptr<Vudarar::SampleProvider> ConvolverEffect::getWaveformProvider(int index, std::size_t numSamples, float)
{
    // Read before a processed provider takes its snapshot: if the slot changes in between, newer
    // data carries an older version number and not the other way round.
    const auto version = static_cast<std::int32_t>(getWaveformVersion());
    if (index == 0) {
        auto envelope = std::make_unique<ConvolverEnvelopeProvider>(this, numSamples, version);
        if (version != 0)
            envelope->computeSegmentEnds();
        return envelope;
    }
    if (index > kNumSlots && index < kNumWaveforms) {
        // Processed entries come after the files, so with two slots index 3 gives 3 - 2 - 1 = slot
        // 0.
        auto processed = std::make_unique<ProcessedImpulseProvider>(this, index - kNumSlots - 1);
        processed->dataVersion = version;
        return processed;
    }
    if (index >= 1 && index <= kNumSlots)
        return createFileProvider(index - 1);
    return nullptr;
}

// ---- Program state

void ConvolverEffect::getProgramState(picojson::value& object, bool forState)
{
    VorEffect::getProgramState(object, forState);
    if (!object.is<picojson::object>())
        return;
    auto& members = object.get<picojson::object>();
    for (int index = 0; index < kNumSlots; ++index) {
        const Impulse impulse = getImpulse(index);
        members[index == 0 ? kImpulse1Key : kImpulse2Key] =
            picojson::value(impulse != nullptr ? impulse->getPath() : std::string());
    }
}

// Restores parameters and then the impulses by their stored paths, in that order, because the
// format parameter decides whether the second path is used.
bool ConvolverEffect::setProgramStateFromJson(const picojson::value& value, bool fromState)
{
    // Without changers setParameter keeps impulse values but loads nothing, so neither the base's
    // restore nor pointAt below can replace a stored path with a list entry.
    for (auto& changer : changers)
        changer.reset();
    const bool result = VorEffect::setProgramStateFromJson(value, fromState);
    const auto pathOf = [&](const char* key) {
        const picojson::value* member = Vudarar::jsonMember(value, key);
        return member != nullptr && member->is<std::string>() ? member->get<std::string>() : std::string();
    };
    const std::string first = pathOf(kImpulse1Key);
    const std::string second = getParameter(kFormat) > kDualAbove ? pathOf(kImpulse2Key) : std::string();
    setImpulsePath(0, first);
    setImpulsePath(1, second);
    const std::string folder(kImpulseFolder);
    // Moves the impulse parameter to the list entry that matches the stored path. A path outside
    // the impulse folder or no longer in the list leaves the parameter as the base restored it.
    const auto pointAt = [&](const std::string& path, int parameter) {
        if (path.compare(0, folder.size(), folder) != 0)
            return;
        const float v = systemImpulseValue(path.substr(folder.size()));
        if (v >= 0.0f)
            setParameter(parameter, v);
    };
    pointAt(first, kImpulse1);
    pointAt(second, kImpulse2);
    createImpulseChangers();
    alertMissingImpulses();
    return result;
}

// Tells whether the slot holds something its parameter does not name, such as a file outside the
// impulse folder or one gone from the list. Running the changer on such a slot would replace it
// with whichever entry the parameter points at.
bool ConvolverEffect::holdsStoredChoice(int index)
{
    const Impulse impulse = getImpulse(index);
    if (impulse == nullptr || impulse->getPath().empty())
        return false;
    return impulse->getPath() != kImpulseFolder + systemImpulseName(getParameter(kImpulse1 + index));
}

// Shows one alert for all impulses that could not be opened, listed as "a", "b". Refused paths are
// left out, as prepareImpulse logs them.
void ConvolverEffect::alertMissingImpulses()
{
    std::string missing;
    for (int index = 0; index < kNumSlots; ++index) {
        const Impulse impulse = getImpulse(index);
        if (impulse == nullptr || impulse->getPath().empty() || impulse->wasOpened() || !isAcceptedPath(impulse->getPath()))
            continue;
        // The insert fails for a path already reported, so loading the same state again, or having
        // the same file in both slots, does not repeat it.
        if (!alertedMissingImpulses.insert(impulse->getPath()).second)
            continue;
        missing += (missing.empty() ? "\"" : ", \"") + impulse->getPath() + "\"";
    }
    if (missing.empty())
        return;
    Vudarar::AlertRequest alert;
    alert.title = kMissingImpulseTitle;
    alert.message = kMissingImpulsePrefix + getInstanceName() + kMissingImpulseMiddle + missing + kMissingImpulseSuffix;
    alert.kind = Vudarar::AlertKind::Caution;
    Vudarar::AlertService::get()->show(alert);
}

// Catches up on the impulse parameters that setParameter passed over while the instrument was
// loading. The changers run directly, without their delay. An empty slot counts as having no
// stored choice and gets the impulse its parameter names.
void ConvolverEffect::refreshVoicesAfterLoad()
{
    VorEffect::refreshVoicesAfterLoad();
    // Values set by loading are not an edit, so they must not cause a reload at the end of the
    // next gesture.
    shapingDirty.store(false, std::memory_order_relaxed);
    if (changers[0] != nullptr && !holdsStoredChoice(0))
        changers[0]->run();
    if (changers[1] != nullptr && getParameter(kFormat) > kDualAbove && !holdsStoredChoice(1))
        changers[1]->run();
    bumpWaveformVersion();
}

// ---- Changer

ConvolverEffect::ImpulseChanger::ImpulseChanger(Vudarar::MainTimer* timer, ConvolverEffect* owner, int index)
    : ThrottledAction(timer), owner(owner), index(index)
{
}

// Reads the parameter when it runs, not when it was triggered, so several quick changes end with
// the latest value. Adding the index relies on kImpulse2 following kImpulse1.
void ConvolverEffect::ImpulseChanger::run()
{
    const float value = owner->getParameter(kImpulse1 + index);
    owner->setImpulsePath(index, kImpulseFolder + owner->systemImpulseName(value));
}

// ---- Settings

namespace {

using ConvolverTable = Vudarar::SettingsTable<ConvolverEffect::ConvolverEffectSettings>;

// One table serves writing, reading and resetting, so a setting added here takes part in all
// three. The strings are the keys in saved states; changing one cuts off values stored under the
// old name.
const ConvolverTable& convolverTable()
{
    using S = ConvolverEffect::ConvolverEffectSettings;
    using namespace Vudarar;
    static const ConvolverTable table = {
        ConvolverTable::flag("forceMonoProcessing", &S::forceMonoProcessing, false),
        ConvolverTable::flag("useEnvelope", &S::useEnvelope, false),
        ConvolverTable::flag("autofitEnvelope", &S::autofitEnvelope, true),
        ConvolverTable::flag("displayDbWaveform", &S::displayDbWaveform, false),
        ConvolverTable::flag("useTwoStagesConvolver", &S::useTwoStagesConvolver, true),
        ConvolverTable::flag("useBackgroundThread", &S::useBackgroundThread, true),
        ConvolverTable::flag("useDirectConvolver", &S::useDirectConvolver, false),
        ConvolverTable::integer("shortFFtSize", &S::shortFFtSize, S::kDefaultShortFftSize, IntegerRule::Whole),
        ConvolverTable::integer("longFFtSize", &S::longFFtSize, S::kDefaultLongFftSize, IntegerRule::Whole),
        ConvolverTable::flag("pitchPreservingStretch", &S::pitchPreservingStretch, false),
        ConvolverTable::flag("alsoDelayDrySignal", &S::alsoDelayDrySignal, false),
        ConvolverTable::integer("maxStretch", &S::maxStretch, S::kDefaultMaxStretch, IntegerRule::Whole),
        ConvolverTable::flag("linearStretch", &S::linearStretch, false),
        ConvolverTable::flag("preserveStereo", &S::preserveStereo, false),
        ConvolverTable::integer("normalizeMode", &S::normalizeMode, S::kDefaultNormalizeMode, IntegerRule::Whole),
        ConvolverTable::flag("rmsNormalization", &S::rmsNormalization, true),
        ConvolverTable::number("holdMaxTime", &S::holdMaxTime, S::kDefaultMaxTime, NumberRule::Finite),
        ConvolverTable::number("attackMaxTime", &S::attackMaxTime, S::kDefaultMaxTime, NumberRule::Finite),
        ConvolverTable::number("decayMaxTime", &S::decayMaxTime, S::kDefaultMaxTime, NumberRule::Finite),
        ConvolverTable::number("sustainMaxTime", &S::sustainMaxTime, S::kDefaultMaxTime, NumberRule::Finite),
        ConvolverTable::number("releaseMaxTime", &S::releaseMaxTime, S::kDefaultMaxTime, NumberRule::Finite),
        ConvolverTable::number("trimValueDB", &S::trimValueDB, 0.0f, NumberRule::Finite),
        ConvolverTable::flag("clearOnTransportStop", &S::clearOnTransportStop, false),
        ConvolverTable::flag("clearOnTransportStart", &S::clearOnTransportStart, false),
    };
    return table;
}

} // namespace

void ConvolverEffect::ConvolverEffectSettings::getState(picojson::value& value) { convolverTable().write(*this, value); }

bool ConvolverEffect::ConvolverEffectSettings::setState(const picojson::value& value)
{
    // Reset first, so a key missing from the state gets its default instead of keeping the value
    // from before.
    resetToDefaults();
    convolverTable().read(*this, value);
    // Older states chose the normalisation by where the gain sat.
    const Vudarar::SettingsReader reader(value);
    // Applied after the table read, so the older key wins over a normalizeMode in the same state:
    // true becomes 2, and false or an unreadable flag becomes 1.
    if (reader.has("gainBeforeEnvelope")) {
        bool before = false;
        reader.readFlag("gainBeforeEnvelope", before);
        normalizeMode.store(before ? 2 : 1, std::memory_order_relaxed);
    }
    // Block sizes the voices can use; a stretch maximum that gives a finite factor.
    const std::int64_t shortSize = std::clamp<std::int64_t>(shortFFtSize.load(), 1, kMaxShortFftSize);
    shortFFtSize.store(shortSize, std::memory_order_relaxed);
    // The long block may not be smaller than the short one: 512 and 100 become 512 and 512.
    // std::clamp needs ordered limits, so kMaxShortFftSize must not exceed kMaxLongFftSize.
    longFFtSize.store(std::clamp<std::int64_t>(longFFtSize.load(), shortSize, kMaxLongFftSize),
                      std::memory_order_relaxed);
    if (maxStretch.load(std::memory_order_relaxed) < 1)
        maxStretch.store(kDefaultMaxStretch, std::memory_order_relaxed);
    return true;
}

void ConvolverEffect::ConvolverEffectSettings::resetToDefaults() { convolverTable().reset(*this); }

// ---- Voices

template class ConvolverEffect::Voice<fftconvolver::FFTConvolver>;
template class ConvolverEffect::Voice<fftconvolver::DirectConvolver>;
template class ConvolverEffect::Voice<fftconvolver::TwoStageConvolver<fftconvolver::FFTConvolver>>;
template class ConvolverEffect::Voice<fftconvolver::TwoStageConvolver<fftconvolver::DirectConvolver>>;
template class ConvolverEffect::Voice<fftconvolver::MultiThreadedTwoStageConvolver<fftconvolver::FFTConvolver>>;
template class ConvolverEffect::Voice<fftconvolver::MultiThreadedTwoStageConvolver<fftconvolver::DirectConvolver>>;

} // namespace Vor
