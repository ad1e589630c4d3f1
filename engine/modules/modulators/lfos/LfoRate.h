#pragma once
// The rate of the LFO modulators' "Speed" and "Speed x": tempo-synced while the module is,
// else a free rate between two settings, and its display. Any thread (reads the module's tables);
// the settings' own rule for a read rate on the UI thread.

#include "dsp/oscillators/ExtendedLfo.h"
#include "engine/model/VorPlugin.h"
#include "engine/model/VorTempoSync.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <string>

namespace Vor {

// Hz of a "Speed" value.
inline float lfoRate(const VorPlugin& module, float minFreq, float maxFreq, float speed)
{
    if (module.isTempoSync())
        return VorTempoSync::getTempoSyncedRate(module, speed);
    return Vudarar::Dsp::ExtendedLfo<float>::freeRate(minFreq, maxFreq, speed);
}

// Cycles per control tick of a "Speed" and a "Speed x" value.
inline float lfoCyclesPerTick(VorPlugin& module, float minFreq, float maxFreq, float speed, float multiplier)
{
    return VorTempoSync::getRateMultiplier(multiplier) * lfoRate(module, minFreq, maxFreq, speed)
        * static_cast<float>(module.getControlPeriod()) * module.getSamplePeriod();
}

// The division label while tempo-synced, else "0.18 Hz" of the rate times the module's "Speed x".
inline std::string lfoRateDisplay(VorPlugin& module, float minFreq, float maxFreq, float speed, int multiplierIndex)
{
    if (module.isTempoSync())
        return VorTempoSync::getTempoSyncedDisplay(module, speed);
    const float multiplier = VorTempoSync::getRateMultiplier(module.getParameter(multiplierIndex));
    return fmt::format("{:.2f} Hz", lfoRate(module, minFreq, maxFreq, speed) * multiplier);
}

// A rate (or time) read from the settings below 0 is held at 0.
inline void holdNonNegative(std::atomic<float>& field)
{
    field.store(std::max(field.load(std::memory_order_relaxed), 0.0f), std::memory_order_relaxed);
}

} // namespace Vor
