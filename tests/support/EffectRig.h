#pragma once
// A built-in effect created by tag through the module factory over a rated test instrument
// (44.1 kHz, control period 128), started at a processing level, with the calls a rack and a
// script make: parameters carried to the voices, spans rendered in place, settings replaced.
// BasicEffectRig holds those calls over any test instrument. Header-only; the test thread plays
// the UI and the audio thread. Link vor_instrument.

#include "engine/model/registry/PluginFactories.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/model/kinds/VorEffect.h"
#include "framework/threading/Executionner.h"
#include "tests/support/RatedInstrument.h"
#include "tests/support/TestModules.h"

#include <picojson.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace Felu::Test {

// The calls a rack and a script make on one effect over an `Instrument`; a rig creates `effect`.
template <typename Instrument>
struct BasicEffectRig {
    static constexpr int kNote = 60;
    static constexpr int kVelocity = 100;
    static constexpr std::size_t kControlPeriod = 128;

    template <typename... InstrumentArgs>
    explicit BasicEffectRig(InstrumentArgs&&... args) : instrument(std::forward<InstrumentArgs>(args)...)
    {
    }

    // Starts the module at `level`; at the per-voice level one voice is started as a layer voice starts it.
    void start(int level = VorPlugin::kGlobalLevel)
    {
        effect->start();
        effect->assignProcessingLevel(level);
        effect->restartVoices(false, level != VorPlugin::kPerVoiceLevel);
        noteVoice = nullptr;
        if (level == VorPlugin::kPerVoiceLevel) {
            noteVoice = static_cast<VorPlugin::VorVoice*>(effect->startVoice(kNote, kVelocity, 0, nullptr));
            if (noteVoice != nullptr)
                noteVoice->trigger();
        }
    }

    // Sets a parameter and runs the control tick that hands it to the voices.
    void set(int index, float value)
    {
        effect->setParameter(index, value);
        effect->processControlRate();
        if (noteVoice != nullptr)
            noteVoice->setModulationValue(index, value);
    }

    // Replaces the settings as the script property does, then tells every voice.
    bool setSettings(const std::string& json)
    {
        picojson::value value;
        std::string error;
        try {
            error = picojson::parse(value, json);
        } catch (const std::exception&) {
            return false;
        }
        if (!error.empty() || effect->getSettings() == nullptr)
            return false;
        const bool read = effect->getSettings()->setState(value);
        effect->notifyVoicesSettingsChanged();
        return read;
    }

    picojson::value settingsState()
    {
        picojson::value value;
        effect->getSettings()->getState(value);
        return value;
    }

    // The voices the module renders with at its level: the running global voices and the note voice.
    std::vector<VorPlugin::VorVoice*> activeVoices()
    {
        std::vector<VorPlugin::VorVoice*> voices;
        effect->forEachActiveVoice([&voices](VorPlugin::VorVoice* voice) { voices.push_back(voice); });
        if (noteVoice != nullptr)
            voices.push_back(noteVoice);
        return voices;
    }

    // Renders `channels` in place in spans of `span` samples.
    void render(float** channels, int frames, int span = static_cast<int>(kControlPeriod))
    {
        for (int start = 0; start < frames; start += span) {
            const int length = std::min(span, frames - start);
            if (noteVoice != nullptr)
                noteVoice->render(channels, channels, start, length);
            else
                effect->renderSubBlockReplacing(channels, channels, start, length);
        }
    }

    // Both channels of `input` through the effect; the left output.
    std::vector<float> process(const std::vector<float>& input, int span = static_cast<int>(kControlPeriod))
    {
        std::vector<float> left(input), right(input);
        float* channels[2] = { left.data(), right.data() };
        render(channels, static_cast<int>(left.size()), span);
        return left;
    }

    Instrument instrument;
    ModuleHandle<VorEffect> effect;
    VorPlugin::VorVoice* noteVoice = nullptr;
};

// A built-in effect created by tag over a rated test instrument at 44.1 kHz.
class EffectRig : public BasicEffectRig<RatedInstrument> {
public:
    static constexpr float kSampleRate = 44100.0f;

    explicit EffectRig(const std::string& tag) : BasicEffectRig(kSampleRate)
    {
        Vudarar::Executionner<Vor::PluginFactory>::getInstance();
        effect.reset(dynamic_cast<VorEffect*>(Vudarar::GlobalFactory<VorEffect>::getInstance().create(tag, &instrument, "fx")));
    }
};

} // namespace Felu::Test
