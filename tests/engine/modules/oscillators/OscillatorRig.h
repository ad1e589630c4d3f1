#pragma once
// Oscillator modules for tests under the rated test instrument, with voices started,
// pitched and rendered standalone. UI thread.

#include "engine/model/kinds/VorOsc.h"
#include "tests/support/RatedInstrument.h"
#include "tests/support/SignalLevels.h"

#include <array>
#include <string>
#include <vector>

namespace Felu::Test {

// A started module at the per-voice level with its pool built.
template <typename T>
ModuleHandle<T> makeOscillator(RatedInstrument& instrument, const std::string& uid)
{
    ModuleHandle<T> module(new T(&instrument, uid));
    module->start();
    module->assignProcessingLevel(VorPlugin::kPerVoiceLevel);
    module->restartVoices(false, false);
    return module;
}

// Sets a module parameter and carries it to the voices, as the control tick does.
inline void setModuleParameter(VorPlugin& module, int index, float value)
{
    module.setParameter(index, value);
    module.processControlRate();
}

// A voice for `note` without a layer, pitched as the layer voice would pitch it.
template <typename Voice>
Voice* startNote(VorPlugin& module, std::uint8_t note)
{
    auto* voice = static_cast<Voice*>(module.startVoice(note, 100, 0, nullptr));
    if (voice != nullptr && voice->pitchDirty) {
        voice->pitchDirty = false;
        voice->setPitch(note, voice->getKeytrackValue(note));
    }
    return voice;
}

using StereoRender = StereoSignal;

// `count` samples of the voice in blocks of `block`, added into buffers holding `floor`.
inline StereoRender renderVoice(Vudarar::IVoice& voice, std::size_t count, std::size_t block = 512,
                                float floor = 0.0f)
{
    StereoRender out { std::vector<float>(count, floor), std::vector<float>(count, floor) };
    std::array<float*, 2> channels { out.left.data(), out.right.data() };
    for (std::size_t start = 0; start < count; start += block) {
        const std::size_t length = std::min(block, count - start);
        voice.render(nullptr, channels.data(), static_cast<int>(start), static_cast<int>(length));
    }
    return out;
}

} // namespace Felu::Test
