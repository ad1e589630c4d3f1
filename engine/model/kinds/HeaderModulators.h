#pragma once
// The four small modulators kept with the module registry: note and release velocity, a
// value pulse and a value differentiator. Created on the UI thread; their voices run on the audio thread.

#include "engine/model/kinds/VorMidiModulator.h"

namespace Vor {

// Turns a voice's note-on velocity into its output.
class VorNoteVelocity : public VorMidiModulator {
public:
    static constexpr const char* kTag = "nVel";

    class Voice : public VorMidiModulator::Voice {
    public:
        using VorMidiModulator::Voice::Voice;
        void noteOn(int channel, int note, int velocity) override;
        void setNoteAndVelocity(std::uint8_t note, std::uint8_t velocity) override;
    };

    VorNoteVelocity(IVorInstrument* instrument, const std::string& uid);
    const VorPluginInfo* getPluginInfo() override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
};

// Reads the scaled zero until the note-off, then the scaled release velocity.
class VorNoteOffVelocity : public VorMidiModulator {
public:
    static constexpr const char* kTag = "nOffVel";

    class Voice : public VorMidiModulator::Voice {
    public:
        using VorMidiModulator::Voice::Voice;
        void noteOn(int channel, int note, int velocity) override;
        void noteOff(int channel, int note, int velocity) override;
    };

    VorNoteOffVelocity(IVorInstrument* instrument, const std::string& uid);
    const VorPluginInfo* getPluginInfo() override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
};

// Emits a changed "Value" until the next render, then 0.
class VorValuePulse : public VorModulator {
public:
    static constexpr const char* kTag = "nVPulse";
    static constexpr int kValueParameter = 7;
    static constexpr int kNumPulseParameters = 8;
    static constexpr float kDefaultValue = 1.0f;

    class Voice : public VorModulator::ModulatorVoice {
    public:
        using ModulatorVoice::ModulatorVoice;
        bool render(float** inputs, float** outputs, int start, int length) override;
        void setParameter(int index, float value) override;
        float getOutputValue(int output) override { return output_; }

    private:
        float output_ = 0.0f;
    };

    VorValuePulse(IVorInstrument* instrument, const std::string& uid);
    const VorPluginInfo* getPluginInfo() override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    int getNumParameters() override { return kNumPulseParameters; }
    const VorParameterTable& getParameterTable() override;
};

// Reports whether "Value" rose or fell ("Trend") and by how much ("Delta", 0.5 for no change).
class VorValueDifferentiator : public VorModulator {
public:
    static constexpr const char* kTag = "nDifferentiator";
    static constexpr int kValueParameter = 7;
    static constexpr int kBoostParameter = 8;
    static constexpr int kNumDifferentiatorParameters = 9;
    static constexpr int kTrendOutput = 0;
    static constexpr int kDeltaOutput = 1;
    static constexpr float kDefaultValue = 1.0f;
    static constexpr float kDefaultBoost = 0.0f;
    // "Boost" 0 … 1 scales a change by 1 … 1 + kBoostRange.
    static constexpr float kBoostRange = 999.0f;
    static constexpr float kSteady = 0.5f;

    class Voice : public VorModulator::ModulatorVoice {
    public:
        using ModulatorVoice::ModulatorVoice;
        void start() override;
        // The instance prepared again: the module's own values, and no change measured yet, as
        // at the voice's start.
        void resetAux() override;
        void processControlRate() override;
        float getOutputValue(int output) override { return output == kTrendOutput ? trend : delta; }

    private:
        float valueParameter() const;
        void measureFromNow();

        float lastValue = 0.0f;
        float trend = 0.0f;
        float delta = 0.0f;
    };

    VorValueDifferentiator(IVorInstrument* instrument, const std::string& uid);
    const VorPluginInfo* getPluginInfo() override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    int getNumParameters() override { return kNumDifferentiatorParameters; }
    const VorParameterTable& getParameterTable() override;
    int getNumModulationOutputs() override { return 2; }
    std::string getDefaultOutputName(int output) override;
};

} // namespace Vor
