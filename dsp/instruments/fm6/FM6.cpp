/*
 * Plays FM voices through a chain of effect modules while other threads change its settings. A
 * parameter set on any thread is stored in its row, and applyRow() then marks the change in atomic
 * bits, which the audio thread collects in takeChangedSettings() and applyChangedRows(). Samples
 * and effect modules are built outside the audio path, in idle() or directly on the owner thread,
 * and swapped in through atomic pointers; the old object goes once its reader count is zero. Audio
 * runs from the voices into buses, through one effect slot per bus, into a sum, and through the
 * remaining slots. A state restore is bracketed by the suspend and resume ids of setData(), and
 * the next audio or MIDI call then restarts the voices.
 */
#include "dsp/instruments/fm6/FM6.h"

#include "dsp/blocks/SwitchedDescriptor.h"
#include "dsp/content/Content.h"
#include "dsp/content/Sample.h"
#include "dsp/host/Z5Log.h"
#include "dsp/host/Z5Patch.h"
#include "framework/threading/ReaderCount.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M::FM6 {

namespace {

// Keeps the upper four bits, so the channel is dropped: 0x93 and 0x90 are both a note on.
constexpr std::uint8_t kFm6StatusMask = 0xF0;
constexpr int kFm6OffKeyBase = 128; // a note off for key + 128 releases only pedal-held voices
// The natural logarithm of 2 divided by 12: exp(12 * this) is 2, one octave.
constexpr float kFm6SemitoneLog = 0.057762265f;
// Chosen for a squared 7-bit value: 127 * 127 * this is about 1.0.
constexpr float kFm6PressureScale = 6.200012e-5f;
constexpr float kFm6PressureFloor = 1e-8f;
// 1 / 127, so a controller at its top value gives 1.0.
constexpr float kFm6ExpressionScale = 0.007874016f;
constexpr int kFm6LegacyPolyphonySteps = 16;
constexpr int kFm6MaxLegacyStep = 8;
constexpr float kFm6LegacyPolyphonyStep = 0.125f;
constexpr std::intptr_t kFm6PolyphonyVersion = 2; // states before it store polyphony on 16 steps
constexpr std::intptr_t kFm6SyncVersion = 3;      // states before it store tempo sync mirrored

// Within this range the sync switches sit at every second row, starting one after kEnvelopeMode.
// setParameter() relies on that layout to find the rows that old states store mirrored.
bool fm6IsTempoSyncRow(int row)
{
    return row >= Fm6Row::kEnvelopeMode && row < Fm6Row::kFilter1Type && (row - Fm6Row::kEnvelopeMode) % 2 == 1;
}

// Zero-based step of a normalised value: the type's own first step is subtracted, so callers can
// compare with plain indices. A row without a type gives 0.
int fm6Step(const vqParameterInfo& info, float v)
{
    return info.type != nullptr ? info.type->toStep(v) - info.type->getStepOffset() : 0;
}

// Maps the polyphony step to a voice count. Steps up to kRetriggerStep play one voice, steps from
// kPolyStep on give kPolyVoices, and a step in between is the count itself.
int fm6VoiceLimit(int polyphonyStep)
{
    return polyphonyStep >= FM6::kPolyStep ? FM6::kPolyVoices
         : polyphonyStep <= FM6::kRetriggerStep ? 1
                                                : polyphonyStep;
}

// Maps 0..1 to a factor of 1..4; 0.5 gives 2.5.
float fm6EnvelopeStretch(float v) { return 3.0f * v + 1.0f; }

} // namespace

// Attached to each slot's module: passes its descriptor changes to the slot (never the slot's own
// record, which the module would delete with itself).
class Fm6Effect : public vqObserver {
public:
    Fm6Effect(FM6& engine, int slot) : engine(engine), slot(slot) {}
    void notify(vqDSP*, int event, std::int64_t index, const void*, int, float) override
    {
        // A module may have more parameters than a slot has rows; changes beyond the slot's rows
        // are dropped here, so effectDescriptorChanged() can index the rows without checking the
        // upper bound.
        if (event == ObserverEvent::kDescriptorChanged && index >= 0 && index < Fm6Row::kEffectSlotRows)
            engine.effectDescriptorChanged(slot, static_cast<int>(index));
    }

private:
    FM6& engine;
    int slot;
};

// Counts a render in for its whole length, so 'opas' and 'opbs' can wait for none.
class FM6::RenderScope {
public:
    // The count goes up before the render looks at the suspended flag, while setData() raises the
    // flag before it reads the count. With both in that order, either the render sees the flag or
    // the waiter sees the render.
    explicit RenderScope(std::atomic<std::int64_t>& counter) : counter(counter) { counter.fetch_add(1); }
    ~RenderScope() { counter.fetch_sub(1); }
    RenderScope(const RenderScope&) = delete;
    RenderScope& operator=(const RenderScope&) = delete;

private:
    std::atomic<std::int64_t>& counter;
};

// The constructing thread is recorded as the owner, the one that may build modules and load
// samples directly from a parameter change. The table comes first because the descriptors, the
// attack rows and the effect rows below are copied from it.
FM6::FM6(vqDSP_Parent* parent, vqStreamInfo* info)
    : DAXVoiceManagedDSP(parent, info), ownerThread(std::this_thread::get_id())
{
    buildFm6ParameterTable(names, table, nullptr);
    const Fm6ParameterTypes& types = fm6ParameterTypes();
    SwitchedDescriptor::addVariants(switched, table[Fm6Row::kSampleDecay], &types.releaseTime);
    for (int j = 0; j < kFm6Lfos; ++j)
        SwitchedDescriptor::addVariants(switched, table[Fm6Row::kLfo + Fm6Row::kLfoRows * j + Fm6Row::kLfoSpeed],
                                        &types.syncDivisions);
    useInstanceDescriptors(switched);
    // Expression rests at full, so a host that sends no controller 11 does not hold it at zero.
    modulation.source[Fm6Source::kExpression] = 1.0f;
    declareParameters(table, Fm6Row::kCount, Fm6Row::kCount);
    Z5Patch* patch = Z5Patch::fromParent(parent);
    attach(patch);
    poolFits = Fm6VoiceState::fits(patch, "FM6");
    cache = patch != nullptr ? patch->getContent() : nullptr;
    attackRows[0] = attackRows[1] = table[Fm6Row::kAttackSample];
    for (int slot = 0; slot < kFm6EffectSlots; ++slot)
        for (int p = 0; p < Fm6Row::kEffectSlotRows; ++p)
            effects[slot].rows[p] = table[Fm6Row::kEffectParameters + Fm6Row::kEffectSlotRows * slot + p];
    // Sends every stored value through applyRow() once, so requested kinds, switched descriptors
    // and changed bits agree with the rows before the first render.
    for (int row = 0; row < Fm6Row::kCount; ++row) {
        float v = readValue(row);
        applyRow(row, v);
    }
    // Safe to call here although it is the audio thread's step, because no render can run before
    // construction ends.
    takeChangedSettings();
    // Taking the polyphony row may have raised this flag. There are no voices to clear yet, and
    // restartVoices() gives the pool its limit when the engine is prepared.
    polyphonyChanged.store(false);
    updateVoiceTag();
    voiceTag = settledTag.load();
}

FM6::~FM6()
{
    for (auto& slot : effects)
        delete slot.module.exchange(nullptr); // its forwarder goes with it
    // Voices stop their attack before the engine gives up its hold on the sample below.
    releaseVoices();
    if (Sample* sample = attackSample.exchange(nullptr))
        sample->release();
}

// The attacks are stopped while the engine's voice list can still be walked; releaseAll() then
// gives the voices back.
void FM6::releaseVoices()
{
    for (Z5Voice* voice = getVoices(); voice != nullptr; voice = voice->nextOfOwner)
        Fm6VoiceState::of(voice)->attack.stop();
    releaseAll();
}

// Two groups of rows have descriptors that change at run time and are answered from here: the
// attack list's row and the effect slots' rows. The rest come from the base class.
const vqParameterInfo* FM6::getParameterInfo(int index)
{
    if (index == Fm6Row::kAttackSample)
        return &attackRows[attackRowInUse.load()];
    // The offset into the block splits into slot and row: with R rows a slot, offset R + 2 is row
    // 2 of slot 1.
    if (index >= Fm6Row::kEffectParameters && index < Fm6Row::kNoteCounterRange) {
        const int at = index - Fm6Row::kEffectParameters;
        return &effects[at / Fm6Row::kEffectSlotRows].rows[at % Fm6Row::kEffectSlotRows];
    }
    return DAXVoiceManagedDSP::getParameterInfo(index);
}

void FM6::publishAttackList(Fm6AttackLists::List list)
{
    // Nothing is announced for a missing or unchanged list, so setting the same folder twice does
    // not disturb the observer.
    if (list == nullptr || list == attackList)
        return;
    attackList = std::move(list);
    // The new descriptor is filled in the row that is not in use, and the index is flipped only
    // when it is complete. A concurrent getParameterInfo() therefore gets the old row or the new
    // one, not a half-written one.
    const int spare = 1 - attackRowInUse.load();
    attackRows[spare] = table[Fm6Row::kAttackSample];
    attackRows[spare].type = attackList.get();
    attackRowInUse.store(spare);
    if (observer != nullptr)
        observer->notify(this, ObserverEvent::kDescriptorChanged, Fm6Row::kAttackSample, nullptr, 0, 0.0f);
    // A choice restored before the list arrived takes effect now.
    float v = readValue(Fm6Row::kAttackSample);
    applyRow(Fm6Row::kAttackSample, v);
}

// Brings the playing sample in line with the requested step. Step 0 means no attack sample, and a
// step past the list's end or a file that fails to load also ends with none.
void FM6::loadAttackSample()
{
    if (contentFolder.empty() || cache == nullptr)
        return; // stays pending
    // Read once and recorded below as loaded. If another thread asks for a different sample during
    // the load, the two values differ again and idle() loads once more.
    const std::int32_t requested = requestedAttack.load();
    Sample* next = nullptr;
    if (requested > 0 && attackList != nullptr) {
        int count = 0;
        const char* const* names = attackList->getValueNames(&count);
        if (requested < count) {
            const std::string name = Fm6AttackLists::fileName(names[requested]);
            if (name.empty()) {
                Z5Log(LogLevel::kError, "FM6: the attack name \"%s\" is not a file name", names[requested]);
            } else {
                const std::string path =
                    contentFolder + Fm6AttackLists::kSampleFolder + name + Fm6AttackLists::kSampleExtension;
                Z5ContentItem* item = cache->load(path.c_str(), true, false);
                // The cache can return an item that is not a sample. It is released at once,
                // because the engine keeps a reference only to what it will play.
                if (item != nullptr && item->isSample != 0)
                    next = static_cast<Sample*>(item);
                else if (item != nullptr)
                    item->release();
            }
        }
    }
    // The order matters: first the new pointer is visible, then the readers that may hold the old
    // one leave, then the old one is released. Releasing earlier could free a sample still being
    // read.
    Sample* old = attackSample.exchange(next);
    waitForReaders(attackReaders);
    if (old != nullptr)
        old->release();
    // Recorded even if nothing was loaded, so idle() does not try a missing file again on each
    // call.
    loadedAttack = requested;
    if (next != nullptr) {
        // The loop switch follows the sample. Setting it through setParameter() also passes
        // applyRow(), which changes the descriptor of the sample decay row to match.
        const bool looped = next->loopLength > 0;
        if (looped != (readValue(Fm6Row::kAttackLooped) >= 0.5f)) {
            setParameter(Fm6Row::kAttackLooped, looped ? 1.0f : 0.0f);
            if (observer != nullptr)
                observer->notify(this, ObserverEvent::kDescriptorChanged, Fm6Row::kAttackLooped, nullptr, 0, 0.0f);
        }
    }
    // The tag carries a bit for a loaded attack sample, so it is worked out again after the swap.
    updateVoiceTag();
}

// Replaces a slot's module by one of the requested kind, or by none if that kind is not available.
// It allocates and waits for readers, so it belongs on the owner thread or in idle(), and must not
// run inside a ReaderScope of the same slot, where the wait would not end.
void FM6::createEffect(int slot)
{
    Fm6EffectSlot& e = effects[slot];
    // Lowered before the build begins, so a rebuild asked for meanwhile stays marked for the next
    // idle().
    e.rebuild.store(false);
    const std::int32_t kind = e.requestedKind.load();
    const Fm6EffectKind* row = Fm6EffectKinds::find(kind);
    // The same kind again (the slot switched off, all sound off): a cleared module with the
    // slot's settings. A new kind: the module's defaults become the slot's rows.
    const bool rebuilt = kind == e.currentKind && e.module.load() != nullptr;
    const int first = Fm6Row::kEffectParameters + Fm6Row::kEffectSlotRows * slot;
    vqDSP* next = nullptr;
    if (Fm6EffectKinds::isAvailable(kind))
        next = row->create(parent, streamInfo);
    int count = 0;
    if (next != nullptr) {
        next->prepare(streamInfo);
        next->resetToDefaults();
        // Only as many parameters as the slot has rows are exposed; further ones keep the module's
        // defaults.
        count = static_cast<int>(std::min<std::int64_t>(next->getNumParameters(0), Fm6Row::kEffectSlotRows));
        if (rebuilt)
            for (int p = 0; p < count; ++p)
                next->setParameter(p, readValue(first + p));
        // Attached after the settings are in. A notification during set-up would reach
        // effectDescriptorChanged() while the slot still holds the old module.
        next->setObserver(new Fm6Effect(*this, slot));
    }
    vqDSP* old = e.module.exchange(next);
    // Whatever the state, no thread may still be inside the old module when it goes.
    waitForReaders(e.busy);
    e.currentKind = kind;
    e.modulatedIndex.store(next != nullptr ? row->modulatedIndex : -1);
    // The count, like the modulated index above, is published after the module, so readers that
    // need an exact bound ask the module itself.
    e.parameterCount.store(count);
    for (int p = 0; p < Fm6Row::kEffectSlotRows; ++p) {
        const int r = first + p;
        if (p < count) {
            const vqParameterInfo* own = next->getParameterInfo(p);
            // A copy of the module's descriptor, renumbered to the engine's row and grouped under
            // the slot, since the module counts its parameters from 0.
            e.rows[p] = own != nullptr ? *own : fm6EffectPlaceholderRow(r);
            e.rows[p].index = static_cast<std::uint32_t>(r);
            e.rows[p].hint = Fm6Group::kEffectSlot + static_cast<unsigned>(slot);
            // The base class is called directly: going through setParameter() would mark the row
            // as changed and send the module its own default back.
            if (!rebuilt)
                vqDSP::setParameter(r, next->getParameter(p));
        } else {
            e.rows[p] = fm6EffectPlaceholderRow(r);
            // Rows the new module does not use are zeroed. With no module at all the stored values
            // are left alone, so settings restored before their module exists are not lost here.
            if (next != nullptr)
                storeValue(r, 0.0f);
        }
    }
    // The modulation row mirrors the module's main parameter, so a new kind starts it at that
    // default. After a rebuild the row already holds the user's value.
    if (next != nullptr && row->modulatedIndex >= 0 && !rebuilt)
        storeValue(Fm6Row::kEffectMod + slot, next->getParameter(row->modulatedIndex));
    if (observer != nullptr)
        for (int p = 0; p < Fm6Row::kEffectSlotRows; ++p)
            observer->notify(this, ObserverEvent::kDescriptorChanged, first + p, nullptr, 0, 0.0f);
    // Deleted last, when no reader is inside and the observer has been pointed at the new
    // descriptors.
    delete old;
}

// Refreshes one row after its module has changed a descriptor. Events during creation or without
// an observer are ignored; createEffect() copies the complete set of rows anyway.
void FM6::effectDescriptorChanged(int slot, int p)
{
    Fm6EffectSlot& e = effects[slot];
    vqDSP* module = e.module.load();
    if (module == nullptr || observer == nullptr || p >= module->getNumParameters(0))
        return;
    const int r = Fm6Row::kEffectParameters + Fm6Row::kEffectSlotRows * slot + p;
    if (const vqParameterInfo* own = module->getParameterInfo(p)) {
        e.rows[p] = *own;
        e.rows[p].index = static_cast<std::uint32_t>(r);
        e.rows[p].hint = Fm6Group::kEffectSlot + static_cast<unsigned>(slot);
    }
    // The value is read back as well, because a new descriptor may come with a new value. The base
    // call avoids marking the row for return to the module.
    vqDSP::setParameter(r, module->getParameter(p));
    observer->notify(this, ObserverEvent::kDescriptorChanged, r, nullptr, 0, 0.0f);
}

void FM6::tempoChanged(std::uint32_t changes, double positionJump)
{
    DAXVoiceManagedDSP::tempoChanged(changes, positionJump);
    for (auto& e : effects) {
        // Registered as a reader before the pointer is loaded. In the opposite order
        // createEffect() could delete the module between the load and the registration.
        const ReaderScope using_(e.busy);
        if (vqDSP* module = e.module.load())
            module->tempoChanged(changes, positionJump);
    }
}

// Runs one slot in place on a pair of buffers. A slot that is off, empty or awaiting a rebuild
// leaves the audio as it is; sounded is only ever raised, so the caller can pass it along the
// chain.
void FM6::processEffect(int slot, float* left, float* right, std::int64_t n, std::uint64_t* flags, bool silentSoFar,
                        bool& sounded)
{
    Fm6EffectSlot& e = effects[slot];
    // Waiting for a rebuild counts as off, so the old module's tail is not heard in the time
    // before idle() replaces it.
    if (!e.enabled.load() || e.rebuild.load())
        return;
    const ReaderScope using_(e.busy);
    vqDSP* module = e.module.load();
    if (module == nullptr)
        return;
    // The module gets its own copy of the flags. What it reports about its output must not reach
    // the host's flags, which renderVoices() settles for the engine as a whole.
    std::uint64_t own = (flags != nullptr ? *flags : 0) & ~ProcessFlags::kOutputsInvalid;
    if (silentSoFar)
        own |= ProcessFlags::kInputSilent;
    else
        own &= ~ProcessFlags::kInputSilent;
    // Cleared beforehand, so the bit is set afterwards only if the module itself reported silence.
    own &= ~ProcessFlags::kOutputSilent;
    applyChangedRows(slot, *module);
    float* pair[2] = {left, right};
    module->process(pair, pair, n, &own, 0);
    if ((own & ProcessFlags::kOutputSilent) == 0)
        sounded = true;
}

// Writes the modulated main parameter to each module once per control tick, whether or not the
// slot is switched on.
void FM6::modulateEffects()
{
    for (int slot = 0; slot < kFm6EffectSlots; ++slot) {
        Fm6EffectSlot& e = effects[slot];
        const ReaderScope using_(e.busy);
        vqDSP* module = e.module.load();
        // Pending row values go first. Applied after the modulation, they would overwrite the
        // modulated parameter with its unmodulated value until the next tick.
        if (module != nullptr)
            applyChangedRows(slot, *module);
        const std::int64_t p = e.modulatedIndex.load();
        if (module == nullptr || p < 0 || p >= module->getNumParameters(0))
            continue;
        const int row = Fm6Row::kEffectMod + slot;
        const float v = modulation.modulated(row, readValue(row));
        // The comparison spares the module a parameter update on ticks where nothing moved.
        if (v != module->getParameter(static_cast<int>(p)))
            module->setParameter(static_cast<int>(p), v);
    }
}

// Hands a module the rows set since the last call. Callers hold the slot's ReaderScope or have the
// module otherwise protected from a swap.
void FM6::applyChangedRows(int slot, vqDSP& module)
{
    // Taken and cleared in one step, so a bit set by another thread is either in this batch or
    // left for the next. Acquire pairs with the release in applyRow(), which makes the stored
    // value visible with its bit.
    std::uint64_t changed = effects[slot].changedRows.exchange(0, std::memory_order_acquire);
    if (changed == 0)
        return;
    // The module's own count: a swap may be between publishing the module and its rows.
    const std::int64_t count = module.getNumParameters(0);
    const int first = Fm6Row::kEffectParameters + Fm6Row::kEffectSlotRows * slot;
    // Bit p stands for row p: a mask of 5 sets parameters 0 and 2, then the loop ends as no bits
    // are left. Bits for rows the module lacks are consumed without effect.
    for (int p = 0; changed != 0; ++p, changed >>= 1)
        if ((changed & 1u) != 0 && p < count)
            module.setParameter(p, readValue(first + p));
}

// Carries out what other threads could only request: a sample load, a new effect kind, or a
// rebuild of a cleared module.
void FM6::idle()
{
    if (requestedAttack.load() != loadedAttack)
        loadAttackSample();
    for (int slot = 0; slot < kFm6EffectSlots; ++slot)
        if (effects[slot].requestedKind.load() != effects[slot].currentKind || effects[slot].rebuild.load())
            createEffect(slot);
    DAXVoiceManagedDSP::idle();
}

// Must not be called from inside a RenderScope, which would wait for itself.
void FM6::waitForRenders() const
{
    while (rendersRunning.load() != 0)
        std::this_thread::yield();
}

bool FM6::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    if (id == kFolderId) {
        // Only a terminated path within the block's size (and the folder limit) is taken.
        if (data == nullptr || size <= 0)
            return false;
        const auto* text = static_cast<const char*>(data);
        const std::int64_t bounded = std::min(size, kMaxFolderBytes);
        const void* end = std::memchr(text, '\0', static_cast<std::size_t>(bounded));
        // Rejects both a block without a terminator and an empty path.
        if (end == nullptr || end == text)
            return false;
        contentFolder.assign(text, static_cast<const char*>(end));
        publishAttackList(Fm6AttackLists::forFolder(cache, contentFolder));
        // Off the owner thread the request stays open and idle() loads the sample.
        if (requestedAttack.load() != loadedAttack && isOwnerThread())
            loadAttackSample();
        return false;
    }
    if (id == kChannelNameId || id == kChannelKeyId)
        return true;
    if (id == kSuspendId) {
        // The pointer argument carries the state's version number itself and is not to be
        // dereferenced.
        const auto version = reinterpret_cast<std::intptr_t>(data);
        // A state of version 1 needs both conversions, version 2 only the sync one, version 3
        // neither.
        legacyPolyphony = version < kFm6PolyphonyVersion;
        legacySync = version < kFm6SyncVersion;
        polyphonyChanged.store(true);
        // Raised before the wait, so renders that start during it stay out of the settings and the
        // wait comes to an end.
        suspended.store(true);
        waitForRenders();
        return true;
    }
    if (id == kResumeId) {
        // Still suspended while preparing: a render that starts now only fades.
        suspended.store(true);
        waitForRenders();
        // The old-format flags go before prepareSettings(), which passes each stored row through
        // setParameter() again. Left on, they would convert twice: a sync value mirrored from 1 to
        // 0 would become 1 again.
        legacyPolyphony = false;
        legacySync = false;
        prepareSettings(nullptr);
        meters.clear();
        // The voices are the patch's, whose pool only the audio thread may touch while it runs:
        // its next render or MIDI call restarts them, before anything else.
        restartPending.store(true);
        // Lowered after the restart is marked, so the first call that gets past the suspended test
        // also finds the restart waiting.
        suspended.store(false);
        return true;
    }
    return false;
}

// Serves the source and target meters of the matrix slots, one float for an id; other ids give
// null and size 0.
void* FM6::getData(std::uint32_t id, std::int64_t* size)
{
    const bool source = id >= kSourceMeterId && id < kSourceMeterId + kFm6MatrixSlots;
    const bool target = id >= kTargetMeterId && id < kTargetMeterId + kFm6MatrixSlots;
    if (!source && !target) {
        if (size != nullptr)
            *size = 0;
        return nullptr;
    }
    const std::uint32_t slot = id - (source ? kSourceMeterId : kTargetMeterId);
    // The value is copied out of its atomic into a member so a plain pointer can be returned. The
    // next call overwrites it, so the caller must read it first.
    meterCopy = meters.values[slot][source ? 0 : 1].load(std::memory_order_relaxed);
    if (size != nullptr)
        *size = sizeof(float);
    return &meterCopy;
}

// Prepares both halves at once, settings and voices. A resume calls only the first half and leaves
// the voices to the audio thread.
bool FM6::prepare(vqStreamInfo* info)
{
    prepareSettings(info);
    restartVoices();
    return true;
}

void FM6::prepareSettings(vqStreamInfo* info)
{
    vqDSP::prepare(info);
    // The factor for one sample of declick decay, independent of the sample rate in real time: at
    // 48000 Hz it is exp(-4000 / 48000), about 0.92.
    if (streamInfo != nullptr && streamInfo->sampleRate > 0.0f)
        declickDecay = std::exp(-4000.0f / streamInfo->sampleRate);
    // Sends each row through setParameter() again, so what depends on it is derived anew.
    for (int row = 0; row < Fm6Row::kCount; ++row)
        setParameter(row, readValue(row));
    for (int slot = 0; slot < kFm6EffectSlots; ++slot) {
        Fm6EffectSlot& e = effects[slot];
        // A slot that needs a new module gets it here, already prepared by createEffect(). Off the
        // owner thread the existing module is prepared and the exchange waits for idle().
        if (isOwnerThread() && (e.requestedKind.load() != e.currentKind || e.rebuild.load())) {
            createEffect(slot);
        } else if (vqDSP* module = e.module.load()) {
            const ReaderScope using_(e.busy);
            // Rows set before the call reach the module first, so it prepares with current values.
            applyChangedRows(slot, *module);
            module->prepare(streamInfo);
        }
    }
}

// Returns the playing state to its start: pedal, mod wheel, counters, held notes, queued events,
// voices, global LFOs and ramps. It touches the voice pool, so while audio runs it belongs to the
// audio thread.
void FM6::restartVoices()
{
    // First, so the limit given to the pool below is the one now in the polyphony row.
    takeChangedSettings();
    sustainHeld = false;
    modulation.source[Fm6Source::kModWheel] = 0.0f;
    for (auto& counter : noteCounters)
        counter.position = 0.0f;
    heldNotes.clear();
    lastFrequency = 0.0f;
    // Queued starts go with the voices they would start.
    for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner)
        v->eventId = -1;
    // The queue is run empty while the old voices still exist, so nothing queued earlier reaches
    // the restarted pool.
    processQueuedEvents();
    releaseVoices();
    setMaxVoices(voiceLimit);
    // The limit has just been applied; a flag left up would empty the pool again at the next call.
    polyphonyChanged.store(false);
    voiceTag = settledTag.load();
    controlCountdown = kControlPeriod;
    if (observer != nullptr)
        observer->notify(this, ObserverEvent::kVoicesReset, -1, nullptr, 0, 0.0f);
    for (int j = 0; j < kFm6Lfos; ++j)
        globalLfos[j] = Fm6Lfo{};
    for (auto& ramp : globalRamps)
        ramp = Fm6Ramp{};
    // Computes the modulation right away, so the first block does not play on stale values. The
    // countdown above therefore starts at a full period.
    controlTick();
}

// Empties the pool and gives it the new limit. Unlike restartVoices() it keeps controllers,
// counters, LFOs and held notes, since only the number of voices has changed.
void FM6::applyPolyphonyChange()
{
    if (!polyphonyChanged.load())
        return;
    // Queued starts go with the voices they would start.
    for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner)
        v->eventId = -1;
    processQueuedEvents();
    releaseVoices();
    setMaxVoices(voiceLimit);
    if (observer != nullptr)
        observer->notify(this, ObserverEvent::kVoicesReset, -1, nullptr, 0, 0.0f);
    polyphonyChanged.store(false);
}

// The value is stored first, because applyRow() and the audio thread read it back from the row.
// applyRow() may convert it through its reference, so the base class receives the converted value.
void FM6::setParameter(int index, float value)
{
    if (index < 0 || index >= Fm6Row::kCount)
        return;
    float v = value;
    // Old states store these switches the other way round: 1 becomes 0 while such a state is being
    // restored.
    if (legacySync && fm6IsTempoSyncRow(index))
        v = 1.0f - v;
    storeValue(index, v);
    applyRow(index, v);
    ++changeCounter;
    vqDSP::setParameter(index, v);
}

void FM6::resetToDefaults()
{
    vqDSP::resetToDefaults();
    // The effect rows take their defaults from the slots' current descriptors, which belong to the
    // loaded modules and differ from the engine's fixed table.
    for (int slot = 0; slot < kFm6EffectSlots; ++slot)
        for (int p = 0; p < Fm6Row::kEffectSlotRows; ++p)
            storeValue(Fm6Row::kEffectParameters + Fm6Row::kEffectSlotRows * slot + p,
                       effects[slot].rows[p].defaultValue);
    for (int row = 0; row < Fm6Row::kCount; ++row) {
        float v = readValue(row);
        applyRow(row, v);
    }
}

// Draws the consequences of a stored row: it marks bits for the audio thread, requests a module or
// sample, or updates a linked row. v is changed only where an old state's value must be converted.
void FM6::applyRow(int row, float& v)
{
    using namespace Fm6Row;
    // Any thread may set a slot's row while the audio thread runs the matrix: the value is stored
    // already, and the audio thread rebuilds the slot from its rows before it next runs it.
    int modSlot = -1;
    // Three separate row blocks feed one matrix slot, so a change in any of them is traced back to
    // the slot number, which is also its bit.
    if (row >= kMatrix && row < kMatrix + kFm6MatrixSlots * kMatrixRows)
        modSlot = (row - kMatrix) / kMatrixRows;
    else if (row >= kShaper && row < kShaper + kFm6MatrixSlots)
        modSlot = row - kShaper;
    else if (row >= kShapingAmount && row < kShapingAmount + kFm6MatrixSlots)
        modSlot = row - kShapingAmount;
    if (modSlot >= 0) {
        changedSettings.fetch_or(std::uint64_t{1} << modSlot, std::memory_order_release);
        return;
    }
    // So do the other rows the voices read as they start: the audio thread takes them over too.
    const auto markChanged = [this](int setting) {
        changedSettings.fetch_or(std::uint64_t{1} << setting, std::memory_order_release);
    };
    if (row >= kEffectKind && row < kEffectKind + kFm6EffectSlots) {
        Fm6EffectSlot& e = effects[row - kEffectKind];
        // Clamped, so the kind is a usable index whatever value arrives. Off the owner thread the
        // request waits for idle().
        e.requestedKind.store(std::clamp(fm6Step(table[row], v), 0, Fm6EffectKinds::kCount - 1));
        if (isOwnerThread() && e.requestedKind.load() != e.currentKind)
            createEffect(row - kEffectKind);
        return;
    }
    if (row >= kEffectParameters && row < kNoteCounterRange) {
        const int slot = (row - kEffectParameters) / kEffectSlotRows;
        const int p = (row - kEffectParameters) % kEffectSlotRows;
        Fm6EffectSlot& e = effects[slot];
        // Any thread may set the row while the audio thread is inside the module: the value is
        // stored already, and the audio thread hands it to the module before it next uses it.
        e.changedRows.fetch_or(std::uint64_t{1} << p, std::memory_order_release);
        // The module's main parameter and the slot's modulation row show the same value. The base
        // call writes the other row without entering applyRow() again, so the two do not call each
        // other endlessly.
        if (p == e.modulatedIndex.load() && readValue(kEffectMod + slot) != v)
            vqDSP::setParameter(kEffectMod + slot, v);
        return;
    }
    if (row >= kEffectMod && row < kEffectMod + kFm6EffectSlots) {
        const std::int64_t p = effects[row - kEffectMod].modulatedIndex.load();
        // The counterpart of the link above. No changed bit is needed, since modulateEffects()
        // reads the modulation row at the next tick and passes it on.
        if (p >= 0)
            vqDSP::setParameter(kEffectParameters + kEffectSlotRows * (row - kEffectMod) + static_cast<int>(p), v);
        return;
    }
    if (row >= kEffectEnabled && row < kEffectEnabled + kFm6EffectSlots) {
        Fm6EffectSlot& e = effects[row - kEffectEnabled];
        const bool on = v >= 0.5f;
        // Switching off asks for a fresh module, so switching on later does not replay the old
        // tail.
        if (!on && e.module.load() != nullptr)
            e.rebuild.store(true);
        e.enabled.store(on);
        if (isOwnerThread() && e.rebuild.load())
            createEffect(row - kEffectEnabled);
        return;
    }
    switch (row) {
    case kPolyphony: {
        if (legacyPolyphony) {
            // Old states spread the setting over 16 steps, new ones over 8. A stored 0.25 is step
            // 4 and becomes 4 * 0.125 = 0.5; a stored 0.75 is step 12, is held at 8, and becomes
            // 1.0.
            const int legacyStep = static_cast<int>(kFm6LegacyPolyphonySteps * v + 0.5f);
            v = static_cast<float>(std::min(legacyStep, kFm6MaxLegacyStep)) * kFm6LegacyPolyphonyStep;
            storeValue(row, v);
        }
        markChanged(kChangedPolyphony);
        return;
    }
    case kFilter1Type:
    case kFilter2Type:
        markChanged(row == kFilter1Type ? kChangedFilter1Type : kChangedFilter2Type);
        // The tag counts the filters in use, so a type change may alter it.
        updateVoiceTag();
        return;
    case kOperatorEnabled:
    case kOperatorEnabled + 1:
    case kOperatorEnabled + 2:
    case kOperatorEnabled + 3:
        updateVoiceTag();
        return;
    case kNoteCounterRange:
    case kNoteCounterRange + 1:
        markChanged(kChangedCounterRange + row - kNoteCounterRange);
        return;
    case kNoteCounterMode:
    case kNoteCounterMode + 1:
        markChanged(kChangedCounterMode + row - kNoteCounterMode);
        return;
    case kEnvelopeTimeStretch:
        markChanged(kChangedEnvelopeStretch);
        return;
    case kAttackSample: {
        const vqParameterType* list = attackRows[attackRowInUse.load()].type;
        // Before a list has arrived there is no type and the request is 0. publishAttackList()
        // applies the row again once the names are known.
        requestedAttack.store(list != nullptr ? list->toStep(v) - list->getStepOffset() : 0);
        if (isOwnerThread() && requestedAttack.load() != loadedAttack)
            loadAttackSample();
        return;
    }
    case kAttackLooped:
        // A looped sample switches the decay row to its second descriptor, the release time; the
        // value stays as it is.
        switchType(kSampleDecay, v >= 0.5f, false);
        return;
    // Each LFO has three switches and the middle one selects tempo sync, so offsets 1 and 4 give
    // LFO 0 and 1. The speed row then shows note divisions in place of a free rate.
    case kLfoSwitches + 1:
    case kLfoSwitches + 4: {
        const int lfo = (row - kLfoSwitches) / 3;
        switchType(kLfo + kLfoRows * lfo + kLfoSpeed, fm6Step(table[row], v) == 1, legacySync);
        return;
    }
    default:
        return;
    }
}

// Builds a matrix slot from its rows. The audio thread keeps the result in its own array and does
// not see a row change until it takes the slot's bit.
Fm6ModSlot FM6::getModSlot(int slot) const
{
    using namespace Fm6Row;
    const int m = kMatrix + kMatrixRows * slot;
    const auto step = [&](int row, int last) { return std::clamp(fm6Step(table[row], readValue(row)), 0, last); };
    Fm6ModSlot s;
    s.source = static_cast<std::uint32_t>(step(m + kMatrixSource, kFm6MatrixSources - 1));
    // The clamp matters here, as controlTick() uses the target as a row number.
    s.target = step(m + kMatrixTarget, kMatrixTargetCount - 1);
    s.type = static_cast<std::uint32_t>(step(m + kMatrixType, static_cast<int>(Fm6ModType::kUnipolarReverse)));
    s.min = readValue(m + kMatrixMin);
    s.max = readValue(m + kMatrixMax);
    s.enabled = readValue(m + kMatrixEnabled) >= 0.5f;
    s.shaper = static_cast<std::uint32_t>(step(kShaper + slot, static_cast<int>(Fm6Shape::kCount) - 1));
    s.shapingAmount = readValue(kShapingAmount + slot);
    return s;
}

int FM6::rowStep(int row) const { return fm6Step(table[row], readValue(row)); }

// Reads the row as it stands now, which may be ahead of the limit the audio thread is playing
// under.
int FM6::getVoiceLimit() const { return fm6VoiceLimit(rowStep(Fm6Row::kPolyphony)); }

bool FM6::isRetrigger() const { return rowStep(Fm6Row::kPolyphony) == kRetriggerStep; }

float FM6::getEnvelopeStretch() const { return fm6EnvelopeStretch(readValue(Fm6Row::kEnvelopeTimeStretch)); }

void FM6::takeChangedSettings()
{
    using namespace Fm6Row;
    // A cheap test for the usual case of no change. A bit that is missed at this moment is found
    // on the next call.
    if (changedSettings.load(std::memory_order_relaxed) == 0)
        return;
    const std::uint64_t changed = changedSettings.exchange(0, std::memory_order_acquire);
    const auto isChanged = [changed](int setting) { return ((changed >> setting) & 1u) != 0; };
    for (int slot = 0; slot < kFm6MatrixSlots; ++slot)
        if (isChanged(slot))
            matrix[slot] = getModSlot(slot);
    if (isChanged(kChangedPolyphony)) {
        // One read of the row gives both; a new limit reaches the pool at the audio thread's next
        // block (or the restart's).
        const int step = rowStep(kPolyphony);
        // The pool is marked for clearing only when the limit differs, so a step change that keeps
        // the same count leaves the sounding notes alone.
        const int limit = fm6VoiceLimit(step);
        if (limit != voiceLimit) {
            voiceLimit = limit;
            polyphonyChanged.store(true);
        }
        retrigger = step == kRetriggerStep;
    }
    if (isChanged(kChangedFilter1Type))
        filter1Type = rowStep(kFilter1Type);
    if (isChanged(kChangedFilter2Type))
        filter2Type = rowStep(kFilter2Type);
    for (int c = 0; c < 2; ++c) {
        // A range set starts its counter again; a mode set keeps the count where it is.
        if (isChanged(kChangedCounterRange + c))
            noteCounters[c].setRange(table[kNoteCounterRange + c].type->toStep(readValue(kNoteCounterRange + c)));
        if (isChanged(kChangedCounterMode + c))
            noteCounters[c].mode = static_cast<std::uint32_t>(std::clamp(rowStep(kNoteCounterMode + c), 0, 2));
    }
    if (isChanged(kChangedEnvelopeStretch))
        envelopeStretch = getEnvelopeStretch();
}

// Changes a row to its other descriptor and announces it. The early return also keeps a mirrored
// value from being turned round a second time when the same switch is set again.
void FM6::switchType(int row, bool second, bool mirrored)
{
    const int variant = second ? SwitchedDescriptor::kSecond : SwitchedDescriptor::kFirst;
    if (switched.selected(row) == variant)
        return;
    switched.select(row, variant);
    const float own = readValue(row);
    // With an old state the value is turned round to suit the second descriptor: 0.25 becomes
    // 0.75.
    vqDSP::setParameter(row, second && mirrored ? 1.0f - own : own);
    if (observer != nullptr)
        observer->notify(this, ObserverEvent::kDescriptorChanged, row, nullptr, 0, 0.0f);
}

// The tag sums up the parts a voice is built from: one, plus each filter in use, plus each enabled
// operator. One filter and three operators give 5 * kTagUnit, with kTagAttack added when a sample
// is loaded.
void FM6::updateVoiceTag()
{
    // From the rows: any thread sets them, and the tag is the audio thread's at its next block.
    int parts = 1 + (rowStep(Fm6Row::kFilter1Type) != 0 ? 1 : 0) + (rowStep(Fm6Row::kFilter2Type) != 0 ? 1 : 0);
    for (int k = 0; k < kFm6Operators; ++k)
        parts += readValue(Fm6Row::kOperatorEnabled + k) >= 0.5f ? 1 : 0;
    settledTag.store(parts * kTagUnit + (attackSample.load() != nullptr ? kTagAttack : 0));
}

// Rows that can change without the host setting them: the modulation rows, and in each slot the
// row linked to it. An index of -1, for no such parameter, matches no row.
bool FM6::isParameterInfoDynamic(int index)
{
    if (index >= Fm6Row::kEffectMod && index < Fm6Row::kEffectMod + kFm6EffectSlots)
        return true;
    if (index < Fm6Row::kEffectParameters || index >= Fm6Row::kNoteCounterRange)
        return false;
    const int at = index - Fm6Row::kEffectParameters;
    return at % Fm6Row::kEffectSlotRows == effects[at / Fm6Row::kEffectSlotRows].modulatedIndex.load();
}

// Hides the rows past the module's own parameters. An empty slot has a count of 0, so its whole
// block is hidden.
bool FM6::isParameterHidden(int index)
{
    if (index < Fm6Row::kEffectParameters || index >= Fm6Row::kNoteCounterRange)
        return false;
    const int at = index - Fm6Row::kEffectParameters;
    return at % Fm6Row::kEffectSlotRows >= effects[at / Fm6Row::kEffectSlotRows].parameterCount.load();
}

// Takes either raw MIDI bytes or a Z5MidiEvent, brings both to the event form and acts on it. True
// means the message was handled, including notes dropped for lack of event space.
bool FM6::handleMidi(const std::uint8_t* message)
{
    if (message == nullptr)
        return false;
    // Counted as a render: a restore in progress neither prepares under it nor lets it in.
    const RenderScope scope(rendersRunning);
    // Messages that arrive during a restore are swallowed, not kept for later.
    if (suspended.load())
        return true;
    if (restartPending.exchange(false))
        restartVoices();
    voiceTag = settledTag.load();
    takeChangedSettings();
    // A note this call starts plays under the limit just taken, not in the pool the change is
    // about to empty.
    applyPolyphonyChange();
    Z5MidiEvent e;
    const std::uint8_t status = message[0] & kFm6StatusMask;
    // The first byte tells the two forms apart: raw status bytes start at 0x80, the event codes
    // lie below it.
    const bool raw = status >= 0x80;
    if (raw) {
        // Raw program change, pitch bend and system messages are refused; a bend is accepted only
        // in event form, which carries its range.
        if (status != 0x80 && status != 0x90 && status != 0xA0 && status != 0xB0 && status != 0xD0)
            return false;
        e.data1 = message[1];
        e.data2 = message[2];
        // A raw note on with velocity 0 counts as a note off, as the MIDI standard allows.
        e.code = status == 0x90 ? (e.data2 > 0 ? MidiEventCode::kNoteOn : MidiEventCode::kNoteOff)
               : status == 0x80 ? MidiEventCode::kNoteOff
               : status == 0xA0 ? MidiEventCode::kPolyPressure
               : status == 0xB0 ? MidiEventCode::kController
                                : MidiEventCode::kChannelPressure;
        e.gain = 1.0f;
    } else {
        // Copied bytewise, as the message pointer need not be aligned for the structure. The
        // caller must supply its full size.
        std::memcpy(&e, message, sizeof(e));
    }
    const bool queued = isHandlingQueuedMidi();
    switch (e.code & kFm6StatusMask) {
    case MidiEventCode::kNoteOn:
        if (e.data2 == 0 || e.data1 >= kFm6OffKeyBase)
            return true;
        // A new event needs room in the queue, but an event that is itself coming out of the queue
        // is let through even when it is full.
        if (hasEventSpace() || queued)
            noteOn(e, raw);
        return true;
    case MidiEventCode::kNoteOff:
        // An event for a later frame waits in the queue until then. A note on is different: it
        // goes to noteOn() straight away with its frame.
        if (!raw && e.frame > 0) {
            queueMidi(e.frame, &e, sizeof(e));
            return true;
        }
        if (hasEventSpace() || queued)
            noteOff(e);
        return true;
    case MidiEventCode::kPitchBend: {
        if (e.frame > 0) {
            queueMidi(e.frame, &e, sizeof(e));
            return true;
        }
        const float b = std::clamp(e.word.value, -1.0f, 1.0f);
        // The event carries separate ranges in semitones for upward and downward bends. With b =
        // 0.5 and a range of 2 the pitch rises one semitone, a factor of about 1.0595.
        const float range = static_cast<float>(b > 0.0f ? e.data1 : e.data2);
        modulation.source[Fm6Source::kPitchBend] = (b + 1.0f) * 0.5f;
        bendFactor = std::exp((range * b + e.fineTranspose) * kFm6SemitoneLog);
        return true;
    }
    case MidiEventCode::kController:
        if (!raw && e.frame > 0) {
            // All notes off is queued one frame early, ahead of events at its own frame, so it
            // does not meet notes that begin there.
            queueMidi(e.data1 == 123 ? e.frame - 1 : e.frame, &e, sizeof(e));
            return true;
        }
        handleController(e.data1, e.data2);
        return true;
    case MidiEventCode::kChannelPressure: {
        if (!raw && e.frame > 0) {
            queueMidi(e.frame, &e, sizeof(e));
            return true;
        }
        const float k = static_cast<float>(e.data1);
        // A squared curve: 127 gives about 1.0 and 64 about 0.25. The floor keeps the result just
        // above zero.
        const float pressure = k * k * kFm6PressureScale + kFm6PressureFloor;
        modulation.source[Fm6Source::kChannelPressure] = pressure;
        // Voices hold their own copy of the sources, so those sounding are updated too, not just
        // the engine's value.
        for (Z5Voice* voice = getVoices(); voice != nullptr; voice = voice->nextOfOwner)
            if (voice->state > Fm6Voice::kKilledState)
                Fm6VoiceState::of(voice)->mod.source[Fm6Source::kChannelPressure] = pressure;
        return true;
    }
    case MidiEventCode::kPolyPressure: {
        if (!raw && e.frame > 0) {
            queueMidi(e.frame, &e, sizeof(e));
            return true;
        }
        const float k = static_cast<float>(e.data2);
        const float pressure = k * k * kFm6PressureScale + kFm6PressureFloor;
        for (Z5Voice* voice = getVoices(); voice != nullptr; voice = voice->nextOfOwner) {
            Fm6Voice& v = *Fm6VoiceState::of(voice);
            // Key 0 addresses every sounding voice, any other key only the voices playing it.
            if (voice->state > Fm6Voice::kKilledState && (e.data1 == 0 || v.key == e.data1))
                v.mod.source[Fm6Source::kPolyPressure] = pressure;
        }
        return true;
    }
    default:
        return false;
    }
}

void FM6::handleController(int number, int value)
{
    const float v = static_cast<float>(value);
    switch (number) {
    case 1: modulation.source[Fm6Source::kModWheel] = v * kControllerScale; break;
    case 2: modulation.source[Fm6Source::kBreath] = v * kControllerScale; break;
    case 4: modulation.source[Fm6Source::kCC4] = v * kControllerScale; break;
    case 11: modulation.source[Fm6Source::kExpression] = v * kFm6ExpressionScale; break;
    case 65: modulation.source[Fm6Source::kCC65] = v * kControllerScale; break;
    case 66: modulation.source[Fm6Source::kCC66] = v * kControllerScale; break;
    case 68: modulation.source[Fm6Source::kCC68] = v * kControllerScale; break;
    // Squared, so the volume falls faster than the controller value: half way gives a quarter of
    // full.
    case 7: volumeFactor = v * v * kVolumeScale; break;
    case 64:
        if (value >= 64) {
            sustainHeld = true;
        } else if (sustainHeld) {
            sustainHeld = false;
            // Only notes whose key is already up and that the pedal was holding are released; keys
            // still down play on.
            for (Z5Voice* voice = getVoices(); voice != nullptr; voice = voice->nextOfOwner)
                if (voice->state == Fm6Voice::kPedalState)
                    voiceRelease(voice);
        }
        break;
    case 120:
        // A repeat while the flag is still up does nothing, so the modules are not rebuilt again
        // for each message.
        if (!allSoundOff) {
            allSoundOff = true;
            heldNotes.clear();
            for (Z5Voice* voice = getVoices(); voice != nullptr; voice = voice->nextOfOwner)
                voiceKill(voice);
            // The modules' tails go too: each is rebuilt cleared by the next idle.
            for (auto& e : effects)
                if (e.module.load() != nullptr)
                    e.rebuild.store(true);
        }
        break;
    case 123:
        for (Z5Voice* voice = getVoices(); voice != nullptr; voice = voice->nextOfOwner) {
            const Fm6Voice& v = *Fm6VoiceState::of(voice);
            // Notes that have not begun are spared: those with a delay, a countdown or an event
            // still waiting.
            if (v.startDelay <= 0 && v.pendingCountdown < 0 && !v.eventQueued) {
                heldNotes.remove(v.key);
                voiceKill(voice);
            }
        }
        break;
    case 121:
        resetControllers();
        handleController(64, 0);
        break;
    default:
        break;
    }
}

void FM6::resetControllers()
{
    modulation.source[Fm6Source::kModWheel] = 0.0f;
    modulation.source[Fm6Source::kExpression] = 1.0f;
    // Relies on the source numbers from kBreath to kPitchBend being consecutive; a source added
    // between them is reset as well.
    for (int s = Fm6Source::kBreath; s <= Fm6Source::kPitchBend; ++s)
        modulation.source[s] = 0.0f;
    bendFactor = 1.0f;
    sustainHeld = false;
    volumeFactor = kFullVolume;
}

float FM6::sampleRate() const
{
    return streamInfo != nullptr && streamInfo->sampleRate > 0.0f ? streamInfo->sampleRate : 44100.0f;
}

// Sets wave, rate, phase and level of a set of LFOs from the rows as modulated by the given
// arrays. lfos must point to kFm6Lfos elements.
void FM6::updateLfoSettings(Fm6Lfo* lfos, const Fm6ModArrays& arrays)
{
    using namespace Fm6Row;
    const Fm6ParameterTypes& types = fm6ParameterTypes();
    const float rate = sampleRate();
    for (int j = 0; j < kFm6Lfos; ++j) {
        const int b = kLfo + kLfoRows * j;
        const int switches = kLfoSwitches + 3 * j;
        const auto wave = static_cast<std::uint32_t>(fm6Step(table[switches], readValue(switches)));
        const float speed = arrays.modulated(b + kLfoSpeed, readValue(b + kLfoSpeed));
        float hz = 0.0f;
        if (readValue(switches + 1) >= 0.5f) {
            // Beats per sample is 0 until the tempo is known: a synced LFO stands still.
            const int division = types.syncDivisions.toStep(speed);
            // Beats per sample times samples per second is beats per second: at 120 BPM that is 2,
            // so a division of one cycle per beat gives 2 Hz.
            hz = static_cast<float>(streamInfo != nullptr ? streamInfo->beatsPerSample : 0.0) * rate
                * fm6CyclesPerBeat(division);
        } else {
            hz = types.lfoSpeed.toPlain(speed);
        }
        lfos[j].setSettings(wave, hz, rate, arrays.modulated(b + kLfoPhase, readValue(b + kLfoPhase)),
                            arrays.modulated(b + kLfoLevel, readValue(b + kLfoLevel)));
    }
}

// Computes modulation once per control period. Sources are gathered first, the matrix then spreads
// them over the rows, and only after that are the LFO settings, ramp curves, modules and meters
// read from the result.
void FM6::controlTick()
{
    using namespace Fm6Row;
    ++controlTicks;
    takeChangedSettings();
    // The previous tick's contributions are cleared, as the matrix would otherwise add to them.
    modulation.resetRows(0, Fm6ModArrays::kRows);
    // The per-voice sources (envelopes, the voice's LFOs and ramps, the note-time values) as the
    // newest voice has them; the controllers stay the engine's own, which MIDI may have moved
    // since that voice copied them.
    Z5Voice* newest = getVoices();
    if (newest != nullptr) {
        const float* voiceSources = Fm6VoiceState::of(newest)->mod.source;
        for (int s = 0; s < Fm6Source::kCount; ++s)
            if (!Fm6Source::isEngineController(s))
                modulation.source[s] = voiceSources[s];
    }
    // An LFO switched to global runs on the engine's own instance, and its value replaces the one
    // copied from the newest voice.
    for (int j = 0; j < kFm6Lfos; ++j)
        if (readValue(kLfoSwitches + 3 * j + 2) >= 0.5f)
            modulation.source[Fm6Source::kLfo + j] = globalLfos[j].tick();
    for (int r = 0; r < 2; ++r)
        if (readValue(kRamp + 3 * r + 2) >= 0.5f)
            modulation.source[Fm6Source::kRamp + r] = globalRamps[r].tick();
    for (int s = 0; s < kFm6MatrixSlots; ++s)
        modulation.amount[s] = modulation.modulated(kModulationAmount + s, readValue(kModulationAmount + s));
    // The macros as the newest voice modulates them; with none sounding, the rows themselves.
    if (newest == nullptr)
        for (int m = 0; m < Fm6Source::kMacroCount; ++m)
            modulation.source[Fm6Source::kMacro + m] = modulation.modulated(kMacro + m, readValue(kMacro + m));
    fm6ApplyModMatrix(modulation, matrix, true, false, &meters);
    // After the matrix, because speed, phase and level can be targets themselves. The new settings
    // act from the next tick on.
    updateLfoSettings(globalLfos, modulation);
    // Turns the row's 0..1 into a curve from -1 to 1, with 0.5 as the straight middle.
    for (int r = 0; r < 2; ++r)
        globalRamps[r].curve = 2.0f * modulation.modulated(kRamp + 3 * r + 1, readValue(kRamp + 3 * r + 1)) - 1.0f;
    modulateEffects();
    for (int s = 0; s < kFm6MatrixSlots; ++s) {
        const auto t = static_cast<int>(matrix[s].target);
        // Relaxed order is enough: each meter is a single value for display, and nothing else
        // depends on when it arrives.
        meters.values[s][1].store(modulation.modulated(t, readValue(t)), std::memory_order_relaxed);
    }
}

// Renders at most one control period and adds it to the output. n is bounded by the countdown in
// renderVoices(), which does not exceed kControlPeriod, and the bus buffers must hold that many
// frames.
void FM6::renderBlock(float* left, float* right, std::int64_t n, std::uint64_t* flags)
{
    for (int b = 0; b < Fm6Voice::kBuses; ++b) {
        std::fill(busLeft[b], busLeft[b] + n, 0.0f);
        std::fill(busRight[b], busRight[b] + n, 0.0f);
    }
    for (Z5Voice* voice = getVoices(); voice != nullptr;) {
        // Fetched before rendering, since the voice may be freed and its link with it.
        Z5Voice* following = voice->nextOfOwner;
        if (!voiceRender(voice, n)) {
            Fm6VoiceState::of(voice)->attack.stop();
            // Copied for the same reason: the observer is told after the voice may have gone back
            // to the pool.
            const std::int32_t tag = voice->tag;
            if (unlink(voice))
                freeVoice(voice);
            if (tag != 0 && observer != nullptr)
                observer->notify(this, ObserverEvent::kSynthEvent, 0, &tag, sizeof(tag), 0.0f);
        }
        voice = following;
    }
    bool sounded = getVoices() != nullptr;
    // Bus and slot share a number: each bus passes its own slot before the mix. Slots run with no
    // voice left too, so tails can ring out.
    for (int bus = 0; bus < Fm6Voice::kBuses; ++bus)
        processEffect(bus, busLeft[bus], busRight[bus], n, flags, !sounded, sounded);
    // The first bus serves as the sum buffer, so the other two are added onto it and no further
    // buffer is needed.
    float* const sumLeft = busLeft[0];
    float* const sumRight = busRight[0];
    for (std::int64_t i = 0; i < n; ++i) {
        sumLeft[i] += busLeft[1][i] + busLeft[2][i];
        sumRight[i] += busRight[1][i] + busRight[2][i];
    }
    // The remaining slots run one after another on the mixed signal, each taking the output of the
    // one before.
    for (int slot = Fm6Voice::kBuses; slot < kFm6EffectSlots; ++slot)
        processEffect(slot, sumLeft, sumRight, n, flags, !sounded, sounded);
    effectsSounded = effectsSounded || sounded;
    // Applied to the engine's own sum before it is added to the output, which may already hold
    // other signals.
    applyDeclick(sumLeft, sumRight, n, declickDecay);
    for (std::int64_t i = 0; i < n; ++i) {
        left[i] += sumLeft[i];
        right[i] += sumRight[i];
    }
    if (n > 0) {
        // The last frame is kept as the starting point for the fade that plays while a restore
        // suspends the engine.
        lastLeft = sumLeft[n - 1];
        lastRight = sumRight[n - 1];
    }
    if (getVoices() != nullptr && flags != nullptr)
        *flags &= ~(ProcessFlags::kInputSilent | ProcessFlags::kOutputsInvalid);
}

// The audio thread's entry. Restart, settings, queued events and a new voice limit are dealt with
// in that order, and then the frames are rendered in pieces that end at the control ticks.
void FM6::renderVoices(float**, float** out, std::int64_t frames, std::uint64_t* flags, std::int64_t offset)
{
    const RenderScope scope(rendersRunning);
    float* left = out[0] + offset;
    float* right = out[1] + offset;
    if (suspended.load()) {
        // Nothing but the fade while a restore is in progress.
        if (flags != nullptr)
            *flags &= ~ProcessFlags::kOutputSilent;
        // Continues from the last rendered frame and shrinks it by a constant factor, so the sound
        // does not break off with a click.
        for (std::int64_t i = 0; i < frames; ++i) {
            lastLeft *= kSuspendFade;
            lastRight *= kSuspendFade;
            left[i] += lastLeft;
            right[i] += lastRight;
        }
        return;
    }
    if (restartPending.exchange(false))
        restartVoices();
    voiceTag = settledTag.load();
    takeChangedSettings();
    if (areEventsPending())
        processQueuedEvents();
    applyPolyphonyChange();
    effectsSounded = false;
    for (std::int64_t done = 0; done < frames;) {
        // With 10 frames left on the countdown, a longer call renders those 10, ticks, and goes on
        // in full periods. What remains of the countdown carries over, so the tick spacing does
        // not depend on the host's block size.
        const std::int64_t n = std::min(frames - done, controlCountdown);
        renderBlock(left + done, right + done, n, flags);
        done += n;
        controlCountdown -= n;
        if (controlCountdown <= 0) {
            controlCountdown = kControlPeriod;
            controlTick();
        }
    }
    if (flags != nullptr) {
        // Silence is reported only when no voice is left and no block of this call sounded, so an
        // effect tail keeps the output marked as live.
        if (getVoices() == nullptr && !effectsSounded)
            *flags |= ProcessFlags::kOutputSilent;
        else
            *flags &= ~ProcessFlags::kOutputSilent;
    }
}

} // namespace Ysk::Z5M::FM6
