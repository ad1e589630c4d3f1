#pragma once
// Encodes its stereo input into mid and side, runs each through an FX group of its own
// ("Mid Processor", "Side Processor"), decodes back to left and right and mixes with the
// input by "Dry/Wet" (unsmoothed). No settings. Built on the UI thread; voices render on the audio thread.

#include "engine/modules/effects/routing/BandGroupsEffect.h"

#include <memory>
#include <string>

namespace Vor {

class MidSideProcessorEffect : public BandGroupsEffect {
public:
    class Voice;

    static constexpr const char* kTag = "@MSPR";
    static constexpr int kMidBand = 0;
    static constexpr int kSideBand = 1;
    static constexpr int kNumParameters = 5;

    MidSideProcessorEffect(IVorInstrument* instrument, const std::string& uid);

    int getNumParameters() override { return kNumParameters; }
    const VorPluginInfo* getPluginInfo() override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
};

// M = (L + R)/2 and S = (L − R)/2 through the groups in place, then L + ((m + s) − L)·w and
// R + ((m − s) − R)·w. A bypassed group's voice gets the module's own input. Audio thread.
class MidSideProcessorEffect::Voice : public BandGroupsEffect::BandVoice {
public:
    using BandGroupsEffect::BandVoice::BandVoice;

protected:
    void renderPiece(float** inputs, float** outputs, int start, int length) override;
};

} // namespace Vor
