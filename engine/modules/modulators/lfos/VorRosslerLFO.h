#pragma once
// Chaotic LFO integrating the Rossler system into three outputs, "v1" (x), "v2" (y) and
// "v3" (z − 0.5). Set up on the UI thread; voices integrate on the audio thread.

#include "engine/modules/modulators/lfos/VorAttractorLfo.h"

namespace Vor {

class VorRosslerLFO : public VorAttractorLfo {
public:
    class Voice;
    using VorRosslerLfoSettings = VorAttractorLfo::AttractorSettings;

    static constexpr const char* kTag = "RosslerLfo";
    static constexpr int kA = 0;
    static constexpr int kB = 1;
    static constexpr int kC = 2;
    static constexpr int kNumAttractorOutputs = 3;
    // The system time per tick runs this much faster than the rate.
    static constexpr float kStepFactor = 2.91f;
    // Steps stay below the system's stable step at its default constants (about 0.09).
    static constexpr float kMaxSubstepTime = 0.08f;
    // "v3" shows z around this centre.
    static constexpr float kZCentre = 0.5f;
    static const Description kDescription;

    // UI thread.
    VorRosslerLFO(IVorInstrument* instrument, const std::string& uid);

    int getNumModulationOutputs() override { return kNumAttractorOutputs; }
    std::string getDefaultOutputName(int output) override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;
};

// One Rossler trajectory from (1, 1, 1). Audio thread (built on the UI thread).
class VorRosslerLFO::Voice : public VorAttractorLfo::AttractorVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner) : AttractorVoice(owner) {}

protected:
    void integrate(float dt, int count) override;
    float coordinate(int output) const override { return output == 0 ? x : output == 1 ? y : z - kZCentre; }
};

} // namespace Vor
