#include "engine/host/EngineVst.h"

#include "engine/content/VorProject.h"
#include "engine/instrument/VorInstrument.h"
#include "framework/platform/DebugAssert.h"
#include "framework/platform/PlatformUtilities.h"

#include <thread>

using namespace Vudarar;

// ---- State loads the engine starts (UI thread).

EngineVst::StateLoadScope::StateLoadScope(EngineVst& loading) : engine(loading)
{
    outermost = engine.stateLoads.fetch_add(1, std::memory_order_seq_cst) == 0;
    // Applies seen in flight finish against the old targets; later ones only write the cache.
    while (engine.appliesInFlight.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
    // After the applies: one in flight may itself wait for the structure.
    structure = engine.VstPlugin::getInstrument();
    if (structure != nullptr)
        structure->lockStructure();
}

EngineVst::StateLoadScope::~StateLoadScope()
{
    engine.refreshInstrumentReady();
    // Still under the flag: a host write racing the read-back only reaches the cache.
    if (outermost)
        engine.refreshParameterCacheFromInstrument();
    engine.stateLoads.fetch_sub(1, std::memory_order_seq_cst);
    if (outermost)
        engine.refreshLatency(true);
    if (structure != nullptr)
        structure->unlockStructure();
    // The host may prepare again from inside its answer.
    if (outermost)
        engine.updateDisplay();
}

void EngineVst::refreshInstrumentReady()
{
    instrumentReady.store(vorInstrument != nullptr && vorInstrument->isPresetLoaded(), std::memory_order_release);
}

bool EngineVst::isInstrumentReadyForThisThread() const
{
    if (instrumentReady.load(std::memory_order_acquire))
        return true;
    // The UI thread runs the loads, so it sees the instrument ready before the mirror follows.
    return isUiThread() && vorInstrument->isPresetLoaded();
}

void EngineVst::refreshParameterCacheFromInstrument()
{
    ParameterCache* values = cache();
    if (values == nullptr || project == nullptr || vorInstrument == nullptr)
        return;
    const VorParametersDefinition& definitions = project->getParametersDefinition();
    const int count = definitions.getNumParameters();
    // Parameters that drive modules read back what the load gave those modules; a parameter
    // without targets lives only in the cache and keeps its value. Linked ones follow theirs.
    for (const bool linkedPass : { false, true }) {
        for (int index = 0; index < count; ++index) {
            const VorParametersDefinition::Parameter* record = definitions.getParameterRecord(index);
            if (record == nullptr)
                continue;
            const bool linked = !record->links.empty();
            if (linked == linkedPass && (linked || !record->targets.empty()))
                definitions.updateParameterValue(*vorInstrument, values->values, index);
        }
    }
}

VstInt32 EngineVst::applyState(const std::string& text)
{
    FELU_DEBUG_ASSERT(isUiThread(), kUiThreadRule);
    std::lock_guard<std::mutex> lock(stateMutex);
    StateLoadScope loading(*this);
    VorInstrument* current = getInstrument();
    if (current == nullptr || text.size() <= kMaxEmptyStateSize || text == kDummyState)
        return VstPlugin::applyState(text);
    return current->restoreHostState(text) ? 1 : 0;
}

VstInt32 EngineVst::loadInitialState()
{
    FELU_DEBUG_ASSERT(isUiThread(), kUiThreadRule);
    if (VorInstrument* current = getInstrument()) {
        StateLoadScope loading(*this);
        current->loadInitialPreset();
    }
    return 1;
}
