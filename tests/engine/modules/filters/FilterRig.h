#pragma once
// Filter modules for tests under the rated test instrument: a started module at the
// per-voice level, voices started standalone as a layer would start them, and a voice's
// render for the filter test kit. UI thread (the test thread plays the audio thread too).

#include "engine/model/VorPlugin.h"
#include "tests/support/FilterTestKit.h"
#include "tests/support/RatedInstrument.h"

#include <string>

namespace Felu::Test {

// A started filter module of kind T with its per-voice pool built.
template <typename T>
ModuleHandle<T> makeFilter(RatedInstrument& instrument, const std::string& uid)
{
    ModuleHandle<T> module(new T(&instrument, uid));
    module->start();
    module->assignProcessingLevel(VorPlugin::kPerVoiceLevel);
    module->restartVoices(false, false);
    return module;
}

// A voice started and triggered as a layer voice starts its child voices.
template <typename Voice>
Voice* startFilterVoice(VorPlugin& module)
{
    auto* voice = dynamic_cast<Voice*>(module.startVoice(60, 100, 0, nullptr));
    if (voice != nullptr)
        voice->trigger();
    return voice;
}

inline FilterRender renderOf(Vudarar::IVoice& voice)
{
    return [&voice](float** inputs, float** outputs, int start, int length) {
        return voice.render(inputs, outputs, start, length);
    };
}

} // namespace Felu::Test
