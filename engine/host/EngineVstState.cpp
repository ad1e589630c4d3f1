#include "engine/host/EngineVst.h"

#include "engine/instrument/VorInstrument.h"

#include <thread>

// ---- State loads the engine starts (UI thread).

EngineVst::StateLoadScope::StateLoadScope(EngineVst& loading) : engine(loading)
{
    engine.stateLoads.fetch_add(1, std::memory_order_seq_cst);
    // Applies seen in flight finish against the old targets; later ones only write the cache.
    while (engine.appliesInFlight.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
}

EngineVst::StateLoadScope::~StateLoadScope()
{
    engine.refreshInstrumentReady();
    engine.stateLoads.fetch_sub(1, std::memory_order_seq_cst);
}

void EngineVst::refreshInstrumentReady()
{
    instrumentReady.store(vorInstrument != nullptr && vorInstrument->isPresetLoaded(), std::memory_order_release);
}

VstInt32 EngineVst::applyState(const std::string& text)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    StateLoadScope loading(*this);
    return VstPlugin::applyState(text);
}

VstInt32 EngineVst::loadInitialState()
{
    if (VorInstrument* current = getInstrument()) {
        StateLoadScope loading(*this);
        current->loadInitialPreset();
    }
    return 1;
}
