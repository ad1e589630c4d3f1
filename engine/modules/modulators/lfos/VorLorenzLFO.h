#pragma once
// Chaotic LFO integrating the Lorenz system into two outputs, "V1" (x) and "V2" (y). Set up on
// the UI thread; voices integrate on the audio thread.

#include "engine/modules/modulators/lfos/VorAttractorLfo.h"

namespace Vor {

class VorLorenzLFO : public VorAttractorLfo {
public:
    class Voice;
    using VorLorenzLfoSettings = VorAttractorLfo::AttractorSettings;

    static constexpr const char* kTag = "LorenzLfo";
    static constexpr int kSigma = 0;
    static constexpr int kRho = 1;
    static constexpr int kBeta = 2;
    static constexpr int kNumAttractorOutputs = 2;
    // Forward-Euler substeps per tick at the usual rates.
    static constexpr int kSubsteps = 32;
    // Substeps stay below the system's stable step at its default constants (about 0.025).
    static constexpr float kMaxSubstepTime = 0.02f;
    static const Description kDescription;

    // UI thread.
    VorLorenzLFO(IVorInstrument* instrument, const std::string& uid);

    int getNumModulationOutputs() override { return kNumAttractorOutputs; }
    std::string getDefaultOutputName(int output) override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;
};

// One Lorenz trajectory from (0.5, 0.5, 0.5). Audio thread (built on the UI thread).
class VorLorenzLFO::Voice : public VorAttractorLfo::AttractorVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner) : AttractorVoice(owner) {}

protected:
    void integrate(float dt, int count) override;
    float coordinate(int output) const override { return output == 0 ? x : y; }
};

} // namespace Vor
