/*
 * Moves parameter values between the host, the instrument, the editor and the content script,
 * around one cache of floats indexed by parameter. A host write goes into the cache first and on
 * to the instrument only when the calling thread may use it. Off the UI thread, work is left as
 * bits in two atomic sets, which applyDeferredParameters and deliverScriptNotifications later turn
 * into applies and script calls. Changes that start in the engine come in through
 * notifyParameterChanged and reach the editor on its timer. Until publishParameterCache has run,
 * reads give 0 and writes do nothing.
 */
#include "engine/host/EngineVst.h"

#include "engine/content/VorProject.h"
#include "engine/host/PluginEvents.h"
#include "engine/instrument/VorInstrument.h"
#include "framework/platform/BoundedText.h"
#include "framework/platform/DebugAssert.h"
#include "framework/platform/PlatformUtilities.h"
#include "framework/voices/SharedRandom.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace Vudarar;

namespace {

// A registry that looks nothing up: an engine without an instrument's, and the one an apply off
// the UI thread goes by, which reaches only the targets the UI thread cached (the instrument's
// registry changes on the UI thread, unlocked).
class NoModules : public ParameterTargetRegistry {
public:
    ParameterTargetModule* findModule(const std::string&) const override { return nullptr; }
};

// Built when the library loads: the audio thread's parameter reports may be their first use.
const NoModules kNoModules;
const ParameterValueArray kNoValues;

// For the UI thread: the instrument's own registry may be changing while another thread looks a
// module up, so setInstrumentParameter passes kNoModules there instead.
const ParameterTargetRegistry& registryOf(VorInstrument* instrument)
{
    if (instrument != nullptr)
        return *instrument;
    return kNoModules;
}

const ParameterValueArray& emptyValues() { return kNoValues; }

} // namespace

// ---- The value cache.

EngineVst::PendingBits::PendingBits(std::size_t count) : numWords((count + kBitsPerWord - 1) / kBitsPerWord)
{
    // The count is rounded up to whole words: at 64 bits a word, 65 parameters take 2. The
    // trailing parentheses zero the words, so no index starts out marked.
    if (numWords > 0)
        words.reset(new std::atomic<std::uint64_t>[numWords]());
}

// Callable from several threads at once without a lock. Marking an index again before the next
// take changes nothing, so repeated changes merge into one visit.
void EngineVst::PendingBits::mark(std::size_t index)
{
    if (index / kBitsPerWord >= numWords)
        return;
    // At 64 bits a word, index 70 is bit 6 of word 1. The atomic OR keeps bits that other threads
    // set in the same word.
    words[index / kBitsPerWord].fetch_or(std::uint64_t { 1 } << (index % kBitsPerWord), std::memory_order_acq_rel);
    // Raised after the bit. The other way round, a take between the two steps could lower the
    // flag, find no bit, and leave the index unseen until some later mark.
    pending.store(true, std::memory_order_release);
}

template <typename Visit>
void EngineVst::PendingBits::take(Visit&& visit)
{
    // The flag is lowered before the words are read, so a mark that arrives during the scan raises
    // it again for the next take.
    if (!pending.exchange(false, std::memory_order_acq_rel))
        return;
    for (std::size_t word = 0; word < numWords; ++word) {
        // The whole word is taken at once and visited from a local copy, so the visitor may mark
        // indexes itself without disturbing this loop.
        std::uint64_t bits = words[word].exchange(0, std::memory_order_acq_rel);
        while (bits != 0) {
            const int bit = __builtin_ctzll(bits);
            // Clears the lowest set bit, the one just found: 1100 & 1011 leaves 1000. The loop
            // ends at 0, for which __builtin_ctzll has no defined result.
            bits &= bits - 1;
            visit(static_cast<int>(word * kBitsPerWord + static_cast<std::size_t>(bit)));
        }
    }
}

// The values and both bit sets get the same count, so an index the values hold also has its bit in
// each set.
EngineVst::ParameterCache::ParameterCache(std::size_t count) : values(count), forScript(count), deferred(count) {}

// Replaces the cache with one of the new size. Values below both sizes carry over: going from 100
// to 40 parameters keeps the first 40.
void EngineVst::publishParameterCache(std::size_t count)
{
    auto next = std::make_unique<ParameterCache>(count);
    if (const ParameterCache* previous = cache()) {
        const std::size_t kept = std::min(previous->values.size(), count);
        for (std::size_t i = 0; i < kept; ++i)
            next->values.set(static_cast<std::int64_t>(i), previous->values.get(static_cast<std::int64_t>(i)));
    }
    // Stored only once the values are copied; release order lets a thread that acquires the
    // pointer see them complete.
    parameterCache.store(next.get(), std::memory_order_release);
    // The list owns each cache, and replaced ones are not removed here, so a thread still holding
    // the older pointer does not read freed memory.
    parameterCaches.push_back(std::move(next));
}

std::size_t EngineVst::getNumParameterValues() const
{
    const ParameterCache* values = cache();
    return values != nullptr ? values->values.size() : 0;
}

// ---- Host to engine.

float EngineVst::getParameter(VstInt32 index)
{
    const ParameterCache* values = cache();
    return values != nullptr ? values->values.get(index) : 0.0f;
}

void EngineVst::setParameter(VstInt32 index, float value)
{
    ParameterCache* values = cache();
    // NaN or an infinity from a host or a script changes nothing.
    if (values == nullptr || !values->values.contains(index) || !std::isfinite(value))
        return;
    // The cache is written even when the instrument can't be reached from this thread, so
    // getParameter already answers with the new value.
    values->values.set(index, value);
    if (vorInstrument != nullptr && isInstrumentReadyForThisThread())
        VstPlugin::setParameter(index, value);
}

// Applies a value to the instrument in one of three ways: at once on the UI thread, at once
// through cached targets on another thread, or into the cache alone when the instrument is not to
// be touched.
void EngineVst::setInstrumentParameter(VstInt32 index, float value)
{
    ParameterCache* values = cache();
    if (values == nullptr || project == nullptr || vorInstrument == nullptr)
        return;
    bool applied = false;
    // Raised before stateLoads is read, both in sequentially consistent order: a thread that
    // raises stateLoads and then reads this counter can't miss an apply that itself missed the
    // load.
    appliesInFlight.fetch_add(1, std::memory_order_seq_cst);
    // The UI thread runs the loads, so its writes during one are the load's own and must land.
    if (isUiThread()) {
        project->getParametersDefinition().applyParameterValue(*vorInstrument, values->values, index, value);
        applied = true;
    } else if (stateLoads.load(std::memory_order_seq_cst) == 0) {
        // Outside a block the apply counts as a reader of the instrument's lists (a modulator's
        // links); while processing is suspended the write waits for the UI thread's next tick.
        VorInstrument::ProcessingReader reader(*vorInstrument);
        if (reader.admitted()) {
            project->getParametersDefinition().applyParameterValue(kNoModules, values->values, index, value);
            applied = true;
        } else if (values->values.contains(index)) {
            // The value goes in before the mark, so whoever takes the bit reads this value or a
            // newer one.
            values->values.set(index, value);
            values->deferred.mark(static_cast<std::size_t>(index));
        }
    } else {
        // A load is running and this is not its thread: only the cache changes, and the script is
        // not told.
        values->values.set(index, value);
    }
    appliesInFlight.fetch_sub(1, std::memory_order_seq_cst);
    // After the apply has ended: a script run from here may start a state load.
    if (applied)
        notifyScriptParameterChanged(index, value);
}

void EngineVst::getParameterDisplay(VstInt32 index, char* text)
{
    if (text != nullptr)
        copyBoundedText(text, getParameterText(index, VorParametersDefinition::kCurrentValue), kParameterDisplayCapacity);
}

// The value need not be the one in force: a caller can ask how any value would read, or pass
// kCurrentValue as getParameterDisplay does.
std::string EngineVst::getParameterText(int index, float value)
{
    if (project == nullptr)
        return std::string();
    const VorParametersDefinition& definitions = project->getParametersDefinition();
    if (index < 0 || index >= definitions.getNumParameters())
        return std::string();
    const ParameterCache* values = cache();
    return definitions.getParameterDisplay(registryOf(vorInstrument), values != nullptr ? values->values : emptyValues(),
                                           index, value);
}

int EngineVst::getParameterNumSteps(int index)
{
    if (project == nullptr)
        return VorParametersDefinition::kUnknownSteps;
    return project->getParametersDefinition().getParameterNumSteps(registryOf(vorInstrument), index);
}

bool EngineVst::hasParameterTarget(int index)
{
    if (project == nullptr || vorInstrument == nullptr)
        return false;
    return project->getParametersDefinition().hasTargetModule(registryOf(vorInstrument), index);
}

float EngineVst::getParameterDefault(VstInt32 index)
{
    FELU_DEBUG_ASSERT(isUiThread(), kUiThreadRule);
    if (project == nullptr)
        return 0.0f;
    const float value = project->getParametersDefinition().getParameterDefault(registryOf(vorInstrument), index);
    // Finiteness is tested first because std::clamp hands a NaN back unchanged. A default of 1.2
    // becomes 1, a NaN becomes 0.
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}

bool EngineVst::canParameterBeAutomated(VstInt32 index)
{
    return project != nullptr && project->getParametersDefinition().isParameterAutomatable(index);
}

bool EngineVst::isEvaluatingGestureText(VstInt32 index) const
{
    return std::find(gestureTextIndexes.begin(), gestureTextIndexes.end(), index) != gestureTextIndexes.end();
}

// Keeps the index on a stack while the text runs, so nested gestures on different parameters are
// each recognised. The entry is popped on scope exit, after evalScript has returned or thrown.
std::string EngineVst::evalGestureText(const std::string& text, VstInt32 index)
{
    gestureTextIndexes.push_back(index);
    struct Pop {
        std::vector<VstInt32>& indexes;
        ~Pop() { indexes.pop_back(); }
    } pop { gestureTextIndexes };
    return evalScript(text);
}

bool EngineVst::beginEdit(VstInt32 index)
{
    if (project == nullptr || index < 0 || index >= project->getParametersDefinition().getNumParameters())
        return true;
    // The text sent below may call beginEdit for the same index; returning here stops that call
    // from evaluating the text again without end.
    if (isEvaluatingGestureText(index))
        return true;
    // For index 5 the evaluated text ends in "5)". The script runs before the definitions and the
    // host hear of the gesture.
    if (projectLoaded)
        evalGestureText(std::string(kBeginEditGuard) + kBeginEditCall + std::to_string(index) + ")", index);
    project->getParametersDefinition().beginParameterEdit(registryOf(vorInstrument), index);
    return VstPlugin::beginEdit(index);
}

bool EngineVst::endEdit(VstInt32 index)
{
    if (project == nullptr || index < 0 || index >= project->getParametersDefinition().getNumParameters())
        return true;
    // Matches the test in beginEdit, so a begin and end pair made inside the gesture text is
    // ignored as a pair.
    if (isEvaluatingGestureText(index))
        return true;
    project->getParametersDefinition().endParameterEdit(registryOf(vorInstrument), index);
    return VstPlugin::endEdit(index);
}

// ---- Engine to host, panel and script.

void EngineVst::notifyParameterChanged(VstInt32 index)
{
    ParameterCache* values = cache();
    if (values == nullptr || project == nullptr || !values->values.contains(index))
        return;
    VorParametersDefinition& definitions = project->getParametersDefinition();
    // Done before the script is notified, since the value passed on below is read back from the
    // cache.
    definitions.updateParameterValue(registryOf(vorInstrument), values->values, index);
    definitions.markParameterChanged(index);
    notifyScriptParameterChanged(index, getParameter(index));
}

void EngineVst::notifyScriptParameterChanged(int index, float value)
{
    // Relaxed order is enough: the flag only switches notifications on or off and guards no other
    // data.
    if (!wantParametersNotifications.load(std::memory_order_relaxed))
        return;
    if (isUiThread()) {
        evaluateParameterNotification(index, value);
        return;
    }
    // Off the UI thread only a bit is set; the engine's main-timer call reads the cached value.
    if (ParameterCache* values = cache(); values != nullptr && values->values.contains(index))
        values->forScript.mark(static_cast<std::size_t>(index));
}

void EngineVst::evaluateParameterNotification(int index, float value)
{
    // Room for any finite float: the largest prints 39 digits, a point and 6 decimals. Index 3 at
    // 0.5 gives a call ending in "3,0.500000)".
    char number[64];
    std::snprintf(number, sizeof(number), "%f", static_cast<double>(value));
    evalScript(kParameterChangedCall + std::to_string(index) + "," + number + ")");
}

void EngineVst::deliverScriptNotifications()
{
    ParameterCache* values = cache();
    if (values == nullptr)
        return;
    values->forScript.take([this, values](int index) {
        // Asked for each index, because a script called for an earlier one may have switched
        // notifications off; the remaining bits are then cleared without a call.
        if (getWantParametersNotifications())
            evaluateParameterNotification(index, values->values.get(index));
    });
}

void EngineVst::applyDeferredParameters()
{
    ParameterCache* values = cache();
    if (values == nullptr || project == nullptr || vorInstrument == nullptr)
        return;
    // Belongs on the UI thread, where the apply goes straight through. On another thread, with
    // processing still suspended, the same index would just be marked again.
    values->deferred.take([this, values](int index) { setInstrumentParameter(index, values->values.get(index)); });
}

bool EngineVst::onEditorTimer(void*& userData)
{
    if (editor != nullptr && project != nullptr) {
        LocalEvents* hub = getEvents();
        // Changes are drained only while an editor exists; until then they stay marked in the
        // definitions.
        project->getParametersDefinition().drainChangedParameters([this, hub](int index) {
            if (hub != nullptr)
                hub->parameterChanged.fire(index, getParameter(index));
        });
    }
    if (LocalEvents* hub = getEvents())
        hub->editorTick.fire();
    return VstPlugin::onEditorTimer(userData);
}

bool EngineVst::onMomentaryResetTimer(void*&)
{
    resetMomentaryParameters();
    return true;
}

void EngineVst::resetMomentaryParameters()
{
    if (project == nullptr)
        return;
    // The return to 0 goes through setParameterAutomated, which in the VST 2 interface informs the
    // host as well as the plug-in.
    project->getParametersDefinition().drainResetParameters(
        [this](int index) { setParameterAutomated(index, 0.0f); });
}

// ---- Keyboard queries.

const MidiKeyboardState* EngineVst::getKeyboardState()
{
    return vorInstrument != nullptr ? vorInstrument->getKeyboardState() : nullptr;
}

float EngineVst::getModWheelValue()
{
    // The instrument's keyboard is preferred; without one the base class answers.
    // getPitchBendValue follows the same rule.
    const MidiKeyboardState* keyboard = getKeyboardState();
    return keyboard != nullptr ? keyboard->getModulationWheel() : VstPlugin::getModWheelValue();
}

float EngineVst::getPitchBendValue()
{
    const MidiKeyboardState* keyboard = getKeyboardState();
    return keyboard != nullptr ? keyboard->getPitchBend() : VstPlugin::getPitchBendValue();
}

// ---- Randomizer.

void EngineVst::randomizeParameters(const std::string& group, float amount)
{
    if (project == nullptr)
        return;
    const VorParametersDefinition& definitions = project->getParametersDefinition();
    for (int index = 0; index < definitions.getNumParameters(); ++index) {
        // Tested first, so parameters outside the group cost no properties query.
        if (!definitions.isInRandomGroup(index, group))
            continue;
        const float current = getParameter(index);
        VstParameterProperties properties {};
        // This engine answers the properties query with false, so nothing is drawn.
        if (!getParameterProperties(index, &properties))
            continue;
        float value = 0.0f;
        if (definitions.isSwitch(index)) {
            value = sharedRandomState.next() >= kRandomSwitchThreshold ? 1.0f : 0.0f;
        } else if (definitions.getParameterNumSteps(registryOf(vorInstrument), index) > 0 && properties.stepFloat > 0.0f) {
            value = static_cast<float>(static_cast<int>(sharedRandomState.next() / properties.stepFloat + kRandomStepRounding))
                * properties.stepFloat;
        } else {
            value = std::clamp(current + sharedRandomState.next() * amount, 0.0f, 1.0f);
        }
        setParameter(index, value);
    }
}
