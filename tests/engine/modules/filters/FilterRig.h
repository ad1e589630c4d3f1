#pragma once
// Filter modules for tests under the rated test instrument: a started module at the
// per-voice level, voices started standalone as a layer would start them, and a voice's
// render for the filter test kit. UI thread (the test thread plays the audio thread too).

#include "engine/model/VorPlugin.h"
#include "tests/support/FilterTestKit.h"
#include "tests/support/RatedInstrument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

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

// With dry/wet (parameter 3) at zero a voice of `module` hands both channels through
// unchanged; at one, a voice rendering in place gives what another gives into separate buffers.
template <typename Voice>
void expectDryWetZeroPassesAndInPlaceMatchesSeparateBuffers(VorPlugin& module)
{
    module.setParameter(3, 0.0f);
    auto* dry = startFilterVoice<Voice>(module);
    ASSERT_NE(dry, nullptr);
    std::vector<float> inL(512), inR(512), outL(512), outR(512);
    for (std::size_t i = 0; i < 512; ++i) {
        inL[i] = std::sin(0.05f * static_cast<float>(i));
        inR[i] = 0.3f * std::cos(0.07f * static_cast<float>(i));
    }
    float* ins[2] = { inL.data(), inR.data() };
    float* outs[2] = { outL.data(), outR.data() };
    dry->render(ins, outs, 0, 512);
    EXPECT_EQ(outL, inL);
    EXPECT_EQ(outR, inR);

    module.setParameter(3, 1.0f);
    auto* a = startFilterVoice<Voice>(module);
    auto* b = startFilterVoice<Voice>(module);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    std::vector<float> placeL = inL, placeR = inR;
    float* place[2] = { placeL.data(), placeR.data() };
    a->render(ins, outs, 0, 512);
    b->render(place, place, 0, 512);
    EXPECT_EQ(outL, placeL);
    EXPECT_EQ(outR, placeR);
}

} // namespace Felu::Test
