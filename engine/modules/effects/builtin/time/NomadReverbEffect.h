#pragma once
// Algorithmic reverb as one shared voice: pre-delay, density, size, decay time, damping and
// the two cuts of its engine; the dry/wet mix is not smoothed. Set up on the UI thread; its
// voice runs on the audio thread and may be cleared by transport starts and stops.

#include "dsp/filters/NomadReverbEngine.h"
#include "engine/model/kinds/VorEffect.h"

#include <atomic>
#include <memory>
#include <string>

namespace Vor {

class NomadReverbEffect : public VorEffect {
public:
    class NomadReverbEffectSettings;
    class Voice;

    static constexpr const char* kTag = "@NMDVB";
    static constexpr int kPreDelay = 5;
    static constexpr int kDensity = 6;
    static constexpr int kSize = 7;
    static constexpr int kDecayTime = 8;
    static constexpr int kDamping = 9;
    static constexpr int kLowCut = 10;
    static constexpr int kHighCut = 11;
    static constexpr int kNumParameters = 12;
    static constexpr float kDefaultValue = 0.5f;

    // The laws of the own parameters, from a normalised value.
    static float preDelayMs(float value);
    // Longest network line: 65 .. 240 ms.
    static float networkSpanMs(float value);
    // Longest diffuser line: 10 .. 80 ms.
    static float diffuserSpanMs(float value);
    static float decaySeconds(float value);
    // High-band decay as a fraction of the decay time: 1 .. 0.2.
    static float highDecayRatio(float value);
    // Notes 0 .. 64 and 64 .. 127 of the default tuning.
    static float lowCutHz(float value);
    static float highCutHz(float value);

    // UI thread.
    NomadReverbEffect(IVorInstrument* instrument, const std::string& uid);
    ~NomadReverbEffect() override;

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    // Twice the longest pre-delay and network line: the tank has nothing left after that.
    std::int64_t getSilenceHoldFrames() override;
    const VorPluginInfo* getPluginInfo() override;
    bool shouldClearOnTransportStart() override;
    bool shouldClearOnTransportStop() override;

private:
    // The texts of PreDelay and DecayTime (times), LowCut and HiCut (frequencies).
    static std::string preDelayText(float value);
    static std::string decayText(float value);
    static std::string lowCutText(float value);
    static std::string highCutText(float value);

    std::unique_ptr<NomadReverbEffectSettings> reverbSettings;
};

// Whether transport starts and stops clear the tail, stored under "pluginSettings"; relaxed
// atomics written on the UI thread.
class NomadReverbEffect::NomadReverbEffectSettings : public VorPlugin::Settings {
public:
    NomadReverbEffectSettings() { resetToDefaults(); }

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    std::atomic<bool> clearOnTransportStop;
    std::atomic<bool> clearOnTransportStart;
};

// One reverb engine over the span, in place. Built (with every line) on the UI thread;
// rendered and cleared on the audio thread without allocating.
class NomadReverbEffect::Voice : public VorPlugin::VorVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner);

    int getNumChannels() const override { return 2; }
    void setParameter(int index, float value) override;
    bool render(float** inputs, float** outputs, int start, int length) override;
    // Silences every line and filter, then applies the time and decay parameters again.
    void clear() override;
    // UI thread: rebuilds the lines for the rate, then the base re-applies the parameters.
    void setSampleRate(float rate) override;

    const Vudarar::Dsp::NomadReverbEngine& getEngine() const { return engine; }

private:
    Vudarar::Dsp::NomadReverbEngine engine;
};

} // namespace Vor
