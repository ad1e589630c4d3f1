#pragma once
// The engine's instrument at 48 kHz, 120 BPM and control period 128 under a plug-in object
// whose host sends time information, with the recording library effects registered under
// the tags they borrow; optionally its effects hear the host's inputs. Blocks run through the
// plug-in object, so the host's time information is read first. Header-only; link vor_instrument.

#include "engine/model/registry/PluginFactories.h"
#include "tests/support/InstrumentRig.h"
#include "tests/support/RecordingZ5Modules.h"
#include "tests/support/SpectrumAnalysis.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace Felu::Test {

template <typename Effect>
VorPlugin* createZ5TestEffect(IVorInstrument* instrument, const std::string& uid)
{
    return Effect::create(instrument, uid);
}

class Z5InstrumentRig {
public:
    static constexpr float kRate = 48000.0f;
    static constexpr int kBlock = 512;
    static constexpr double kBeatsPerSample = 1.0 / 24000.0; // 120 BPM at 48 kHz

    // Description overrides under which the instrument's effects hear the host's inputs (at the
    // settled unity gain they come out as the effects leave them).
    static constexpr const char* kEffectsHearInputs = R"({"copyInputsToOutputsBeforeProcessing":true})";

    explicit Z5InstrumentRig(const std::string& overrides = "{}") : rig(overrides, kRate)
    {
        rig.plugin->setBlockSize(kBlock);
        rig.plugin->setHostSendsTimeInfo(true);
        rig.plugin->setTempo(120.0f);
        rig.settleGains();
    }
    ~Z5InstrumentRig() { z5ModuleLog().reset(); }

    RecordingZ5Effect* addInstrumentEffect(const std::string& uid = "z5")
    {
        return static_cast<RecordingZ5Effect*>(rig.instrument->addEffect("@Z5Delay", uid));
    }
    // One host block through the plug-in object.
    void hostBlock() { rig.plugin->processReplacing(block.inputs(), block.outputs(), kBlock); }
    // Fills both inputs of `target` with a sine of `hz` at `amplitude` from frame `first` of a
    // tone that started at frame 0.
    static void fillTone(StereoBlock& target, std::int64_t first, double hz, float amplitude)
    {
        for (int i = 0; i < target.frames; ++i) {
            const double phase = 2.0 * kTestPi * hz * static_cast<double>(first + i) / static_cast<double>(kRate);
            const float sample = amplitude * static_cast<float>(std::sin(phase));
            target.inL[static_cast<std::size_t>(i)] = sample;
            target.inR[static_cast<std::size_t>(i)] = sample;
        }
    }
    // The host's time information for the next blocks (120 BPM).
    void hostTime(VstInt32 flags, double ppq = 0.0, double barStart = 0.0, int numerator = 4, int denominator = 4)
    {
        rig.host.setTempo(120.0, flags);
        rig.host.timeInfo.ppqPos = ppq;
        rig.host.timeInfo.barStartPos = barStart;
        rig.host.timeInfo.timeSigNumerator = numerator;
        rig.host.timeInfo.timeSigDenominator = denominator;
    }
    // Tempo calls recorded since `from`.
    static std::vector<Z5TempoCall> tempoCallsFrom(std::size_t from)
    {
        std::vector<Z5TempoCall> calls;
        for (std::size_t i = from; i < z5ModuleLog().tempoCount; ++i)
            calls.push_back(z5ModuleLog().tempo(i));
        return calls;
    }

    // The recording kinds take their rows before anything registers the built-in kinds, whose
    // registration keeps an entry already there.
    static bool registerRecordingKinds()
    {
        z5ModuleLog().reset();
        auto& effects = Vudarar::GlobalFactory<VorEffect>::getInstance();
        effects.registerCreator("@Z5Delay", &createZ5TestEffect<RecordingZ5Effect>,
                                Vor::findBuiltInPluginInfo("@Z5Delay"));
        effects.registerCreator("@Z5PitchShifter", &createZ5TestEffect<IdleZ5Effect>,
                                Vor::findBuiltInPluginInfo("@Z5PitchShifter"));
        return true;
    }

    bool recordingKinds = registerRecordingKinds();
    InstrumentRig rig;
    StereoBlock block { kBlock };
};

} // namespace Felu::Test
