#pragma once
// Envelope and pressure modulators for tests: a rated test instrument, modules started at a
// processing level and voices started and stepped standalone. UI thread.

#include "engine/content/TempoSyncDivisions.h"
#include "engine/content/VorProject.h"
#include "engine/model/kinds/VorModulator.h"
#include "tests/support/RatedInstrument.h"

#include <gtest/gtest.h>

#include <vector>

namespace Felu::Test {

// A started modulator at `level` with its pool built (and its global voice playing at a global level).
template <typename T>
ModuleHandle<T> makeModulator(RatedInstrument& instrument, int level, const std::string& uid = "env")
{
    // The project's divisions as a project load makes them.
    instrument.getProject()->getTempoSyncDivisions().setState(
        std::string(ProjectTempoSyncDivisionsManagers::defaultDivisionsText()));
    ModuleHandle<T> module(new T(&instrument, uid));
    module->start();
    module->assignProcessingLevel(level);
    module->restartVoices(false, level != VorPlugin::kPerVoiceLevel);
    return module;
}

// A voice for a note as a layer voice starts it: start, note-on, then the trigger.
template <typename Voice>
Voice* playNote(VorPlugin& module, std::uint8_t note = 60, std::uint8_t channel = 0)
{
    auto* voice = static_cast<Voice*>(module.startVoice(note, 100, channel, nullptr));
    if (voice != nullptr)
        voice->trigger();
    return voice;
}

// The module's first active voice (its global voice at a global level).
template <typename Voice>
Voice* firstVoice(VorPlugin& module)
{
    Vudarar::VoiceManagerLease lease(&module);
    return lease ? static_cast<Voice*>(lease->getActiveVoice(0)) : nullptr;
}

// `ticks` steps of a voice: output `output` after each.
template <typename Voice>
std::vector<float> stepVoice(Voice& voice, int ticks, int output = 0)
{
    std::vector<float> values;
    for (int i = 0; i < ticks; ++i) {
        voice.processControlRate();
        values.push_back(voice.getOutputValue(output));
    }
    return values;
}

inline void expectSequence(const std::vector<float>& actual, const std::vector<float>& expected, const char* what,
                           float tolerance = 1e-4f)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " tick " << i;
}

} // namespace Felu::Test
